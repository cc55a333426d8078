// Tests that never finish (vesk-runner-hangs): a hard time limit ends each
// with where it stood and the run goes on; a limit malformed stops the run
// before any test; a run stopped from outside leaves its report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::read_file;
using vesk::e2e::run;
using vesk::e2e::TempDir;

// The sanitizers leave the fatal signals to the runner, as for programs
// that handle them; what a run ends leaves no core file.
Invocation hangs(std::vector<std::string> args, Invocation::Environment env = {}) {
  env = vesk::e2e::fatal_signals_to_the_program(std::move(env));
  return Invocation("vesk-runner-hangs", std::move(args), std::move(env));
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(HangingTests, EachEndsAtItsLimitAndTheRunGoesOn) {
  for (const char* threads : {"--test-threads=1", "--test-threads=2", "--test-threads=4"}) {
    SCOPED_TRACE(threads);
    TempDir directory;
    const Completed done =
        run(hangs({threads}, {{"VESK_TEST_TIMEOUT", "0.3"},
                              {"VESK_TEST_REPORT", "junit:" + directory / "report.xml"}}));
    EXPECT_EQ(done.status, 101) << done.err;
    for (const char* line :
         {"test hang::spins ... FAILED (time limit exceeded)\n",
          "test hang::waits_forever ... FAILED (time limit exceeded)\n",
          "test hang::slow_with_its_own_limit ... FAILED (time limit exceeded)\n",
          "test hang::waits_for_its_thread ... FAILED (time limit exceeded)\n",
          "test passes::first ... ok\n", "test passes::second ... ok\n",
          "test passes::third ... ok\n",
          "test result: FAILED. 3 passed; 4 failed; 0 ignored; 0 measured;"}) {
      EXPECT_TRUE(contains(done.out, line)) << line << "\n" << done.out;
    }
    EXPECT_TRUE(contains(done.out,
                         "---- hang::spins stdout ----\nabout to spin\n"
                         "note: test did not finish within 0.3 s\n"))
        << done.out;
    // The test's own attribute wins over the variable.
    EXPECT_TRUE(contains(done.out,
                         "---- hang::slow_with_its_own_limit stdout ----\n"
                         "note: test did not finish within 0.5 s\n"))
        << done.out;
#if !defined(__SANITIZE_THREAD__)
    // Where it hung, by name (a thread-sanitized program takes the signal
    // that asks for it only at its own safe points, which a spin never
    // reaches).
    EXPECT_TRUE(contains(done.out,
                         "stack backtrace:\n  0: (anonymous namespace)::spin_forever()\n"
                         "  1: vesk_suite_hang::vesk_run_spins()\n"))
        << done.out;
    // And where the threads it started stand.
    EXPECT_TRUE(contains(done.out,
                         "a thread the test started:\nstack backtrace:\n"
                         "  0: (anonymous namespace)::spin_forever()\n"))
        << done.out;
#endif
    const std::string report = read_file(directory / "report.xml");
    EXPECT_TRUE(contains(report, "name=\"hang::spins\"")) << report;
    EXPECT_TRUE(contains(report, "type=\"timeout\"")) << report;
  }
}

TEST(HangingTests, AMalformedLimitStopsTheRunBeforeAnyTest) {
  for (const char* value : {"", "abc", "0", "-1", "1.2.3", "0.0", "1e3", "10000000000"}) {
    SCOPED_TRACE(value);
    const Completed done = run(hangs({}, {{"VESK_TEST_TIMEOUT", value}}));
    EXPECT_EQ(done.status, 101);
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(done.err, std::string("error: VESK_TEST_TIMEOUT is `") + value +
                            "`, should be a positive number of seconds\n");
  }
}

// An outer limit for the whole run (Bazel's TEST_TIMEOUT): the run ends by
// itself before it, with its report naming the test that hung.
TEST(HangingTests, TheRunEndsBeforeTheOuterLimit) {
  TempDir directory;
  const Completed done =
      run(hangs({"--test-threads=2", "hang::spins", "passes::"},
                {{"TEST_TIMEOUT", "2"}, {"XML_OUTPUT_FILE", directory / "test.xml"}}));
  EXPECT_EQ(done.status, 101) << done.err;
  EXPECT_TRUE(contains(done.out, "test hang::spins ... FAILED (time limit exceeded)\n"))
      << done.out;
  EXPECT_TRUE(contains(read_file(directory / "test.xml"), "type=\"timeout\""));
}

// SIGTERM while tests run: standard error names them, the report file holds
// every finished result and the running tests failed, the premature-exit
// file stays, and the process ends by SIGTERM.
TEST(HangingTests, AStopSignalLeavesTheEvidence) {
  for (const char* threads : {"--test-threads=1", "--test-threads=2"}) {
    SCOPED_TRACE(threads);
    TempDir directory;
    Invocation invocation = hangs({});
    invocation.env["VESK_TEST_REPORT"] = "json:" + directory / "report.json";
    invocation.env["TEST_PREMATURE_EXIT_FILE"] = directory / "premature";
    const std::string script =
        "\"$1\" \"$3\" --exact passes::first hang::spins >\"$2/out\" 2>\"$2/err\" &\n"
        "pid=$!\n"
        "tries=0\n"
        "until grep -q 'running 2 tests' \"$2/out\" || [ $tries -ge 2000 ]; do\n"
        "  sleep 0.01; tries=$((tries + 1))\n"
        "done\n"
        "sleep 0.5\n"
        "kill -TERM $pid\n"
        "wait $pid\n"
        "echo \"status $?\"\n";
    invocation.args = {
        "-c", script, "sh", vesk::e2e::bin_path("vesk-runner-hangs"), directory.path(), threads};
    invocation.program = "/bin/sh";
    const Completed done = run(invocation);
    EXPECT_EQ(done.out, "status 143\n") << done.err;
    const std::string err = read_file(directory / "err");
    EXPECT_TRUE(contains(err,
                         "error: the run was stopped by SIGTERM; tests still running: "
                         "hang::spins\n"))
        << err;
    const std::string report = read_file(directory / "report.json");
    // With two threads the passing test ended beside the hung one.
    if (std::string(threads) == "--test-threads=2") {
      EXPECT_TRUE(contains(report, "\"name\": \"passes::first\", \"event\": \"ok\"")) << report;
    }
    EXPECT_TRUE(contains(report, "interrupted by SIGTERM")) << report;
    EXPECT_TRUE(contains(read_file(directory / "out"), "note: interrupted by SIGTERM"));
    EXPECT_TRUE(std::ifstream(directory / "premature").good());
  }
}

}  // namespace
