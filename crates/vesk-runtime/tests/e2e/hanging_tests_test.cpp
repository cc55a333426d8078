// Tests that never finish (vesk-runner-hangs): a hard time limit ends each
// with where it stood and the run goes on; a limit malformed stops the run
// before any test; a run stopped from outside leaves its report, whatever
// its console does, and a stop signal after the run takes its default
// action.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "expect.hpp"
#include "external_tools.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::occurrences;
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

// Runs `script` under /bin/sh with "$1" the path of `program` and "$2" the
// directory. The script starts the program in the background as $pid and
// ends with `finish`, which prints "status N" once it ended; should it hang,
// a watchdog kills it after a minute (status 137). `wait_for TEXT FILE`
// waits until FILE holds TEXT.
Completed run_script(const std::string& program, const TempDir& directory,
                     const std::string& script, Invocation::Environment env = {}) {
  const std::string helpers =
      "wait_for() {\n"
      "  tries=0\n"
      "  until grep -q \"$1\" \"$2\" || [ $tries -ge 3000 ]; do\n"
      "    sleep 0.01; tries=$((tries + 1))\n"
      "  done\n"
      "}\n"
      "finish() {\n"
      "  ( sleep 60; kill -KILL $pid ) >/dev/null 2>&1 &\n"
      "  watchdog=$!\n"
      "  wait $pid\n"
      "  status=$?\n"
      "  kill $watchdog\n"
      "  echo \"status $status\"\n"
      "}\n";
  Invocation invocation(
      "/bin/sh", {"-c", helpers + script, "sh", vesk::e2e::bin_path(program), directory.path()},
      vesk::e2e::fatal_signals_to_the_program(std::move(env)));
  return run(invocation);
}

// A JUnit report counts what it lists.
void expect_totals_agree(const std::string& report) {
  SCOPED_TRACE(report.substr(0, 400));
  EXPECT_TRUE(
      contains(report, "tests=\"" + std::to_string(occurrences(report, "<testcase ")) + "\""));
  EXPECT_TRUE(
      contains(report, "failures=\"" + std::to_string(occurrences(report, "<failure ")) + "\""));
  vesk::e2e::expect_valid_junit(report);
}

TEST(HangingTests, EachEndsAtItsLimitAndTheRunGoesOn) {
  for (const char* threads : {"--test-threads=1", "--test-threads=2", "--test-threads=4"}) {
    SCOPED_TRACE(threads);
    TempDir directory;
    const Completed done = run(hangs(
        {threads, "--skip", "hang::logs_forever"},
        {{"VESK_TEST_TIMEOUT", "0.3"}, {"VESK_TEST_REPORT", "junit:" + directory / "report.xml"}}));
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

// A console that does not take the report holds up neither the report file
// nor the end by the signal: a full pipe nobody reads (standard error too,
// while a hundred thousand results fill it), and a pipe whose reader left.
TEST(HangingTests, AStopSignalIsNotHeldUpByTheConsole) {
  struct Case {
    const char* what;
    const char* program;
    const char* script;
    bool test_interrupted;
  };
  const Case cases[] = {
      {"full pipe", "vesk-runner-many",
       "mkfifo \"$2/pipe\"\n"
       "exec 3<>\"$2/pipe\"\n"
       "\"$1\" --test-threads=2 >&3 2>&3 &\n"
       "pid=$!\n"
       "sleep 0.5\n"
       "kill -TERM $pid\n"
       "finish\n",
       false},
      // The reader leaves once the test has started, so the first write
      // that fails comes after the signal.
      {"reader gone", "vesk-runner-hangs",
       "mkfifo \"$2/pipe\"\n"
       "\"$1\" --test-threads=1 --exact hang::spins >\"$2/pipe\" 2>\"$2/err\" &\n"
       "pid=$!\n"
       "head -c 37 \"$2/pipe\" >\"$2/out\"\n"
       "kill -TERM $pid\n"
       "finish\n",
       true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TempDir directory;
    const Completed done =
        run_script(test.program, directory, test.script,
                   {{"VESK_MANY_TESTS", "100000"}, {"XML_OUTPUT_FILE", directory / "test.xml"}});
    EXPECT_EQ(done.out, "status 143\n") << done.err;
    const std::string report = read_file(directory / "test.xml");
    if (test.test_interrupted) {
      EXPECT_EQ(read_file(directory / "out"), "\nrunning 1 test\ntest hang::spins ... ");
      EXPECT_TRUE(contains(report, "<failure message=\"interrupted by SIGTERM\"")) << report;
    }
    expect_totals_agree(report);
  }
}

// Outside a stop signal a reader that left ends the run as before, with the
// error and status 101, and the report file holds what finished.
TEST(HangingTests, AReaderThatLeftStillLeavesTheReportFile) {
  TempDir directory;
  const Completed done = run_script(
      "vesk-runner-many", directory,
      "mkfifo \"$2/pipe\"\n"
      "\"$1\" >\"$2/pipe\" 2>\"$2/err\" &\n"
      "pid=$!\n"
      "head -n 3 \"$2/pipe\" >/dev/null\n"
      "finish\n",
      {{"VESK_MANY_TESTS", "100000"}, {"VESK_TEST_REPORT", "junit:" + directory / "report.xml"}});
  EXPECT_EQ(done.out, "status 101\n");
  EXPECT_EQ(read_file(directory / "err"),
            "error: io error when listing tests: Broken pipe (os error 32)\n");
  const std::string report = read_file(directory / "report.xml");
  // At least the result whose line the reader read.
  EXPECT_GE(occurrences(report, "<testcase "), 1u) << report;
  expect_totals_agree(report);
}

// A test that logs without end when the stop comes keeps the newest 16 MiB
// of its output, after the line that says how much was left out.
TEST(HangingTests, AStoppedTestKeepsTheNewestOfItsOutput) {
  TempDir directory;
  const Completed done = run_script("vesk-runner-hangs", directory,
                                    "\"$1\" --exact hang::logs_forever >\"$2/out\" 2>\"$2/err\" &\n"
                                    "pid=$!\n"
                                    "wait_for . \"$2/ready\"\n"
                                    "kill -TERM $pid\n"
                                    "finish\n",
                                    {{"VESK_FIXTURE_READY_FILE", directory / "ready"},
                                     {"VESK_TEST_REPORT", "junit:" + directory / "report.xml"}});
  EXPECT_EQ(done.out, "status 143\n") << read_file(directory / "err");
  const std::string report = read_file(directory / "report.xml");
  EXPECT_GT(report.size(), std::size_t{16} << 20);
  EXPECT_LT(report.size(), std::size_t{20} << 20);
  EXPECT_TRUE(contains(report, "bytes of earlier output left out ...]")) << report.substr(0, 400);
  EXPECT_FALSE(contains(report, "line 0 ")) << "the oldest is left out";
  EXPECT_TRUE(contains(report, "still logging ")) << "the newest is kept";
}

// Once the run has ended (its report written), a stop signal ends the
// program as it would without the runner, here held in a static destructor.
TEST(HangingTests, AStopSignalAfterTheRunTakesItsDefaultAction) {
  TempDir directory;
  const Completed done = run_script("vesk-runner-hangs", directory,
                                    "\"$1\" --exact passes::second >\"$2/out\" &\n"
                                    "pid=$!\n"
                                    "wait_for 'test result: ok' \"$2/out\"\n"
                                    "kill -TERM $pid\n"
                                    "finish\n",
                                    {{"VESK_FIXTURE_HOLD_AT_EXIT", "1"}});
  EXPECT_EQ(done.out, "status 143\n");
}

}  // namespace
