// What the tools linked into a test program write at exit survives a run that
// does not pass: the coverage counts of every process that ran tests, each
// counted once, and the leak report beside a failing test.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "external_tools.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::run;
using vesk::e2e::TempDir;

// The fixture, with the sanitizers (the leak checker alone as well) leaving
// the fatal signals to the runner.
Invocation exit_tools(std::vector<std::string> args, Invocation::Environment env) {
  env = vesk::e2e::fatal_signals_to_the_program(std::move(env));
  env["LSAN_OPTIONS"] = "handle_segv=0:handle_abort=0";
  return Invocation("vesk-runner-exit-tools", std::move(args), std::move(env));
}

#if defined(VESK_EXIT_TOOLS_OBJECT)

// How often the function shown as `function` ran, by the counts in
// `directory`, read with gcov as a coverage report reads them.
std::string calls_counted(const TempDir& directory, const std::string& function) {
  const std::string gcov = vesk::e2e::find_on_path("gcov");
  if (gcov.empty()) {
    ADD_FAILURE() << "gcov is needed to read the coverage counts (Debian package gcc)";
    return {};
  }
  const Completed report = run({gcov, {"--json-format", "--stdout", directory / "counts.gcda"}});
  EXPECT_EQ(report.status, 0) << report.err;
  const Completed count = vesk::e2e::run_jq(
      {"-r", "--arg", "name", function,
       ".files[].functions[] | select(.demangled_name == $name) | .execution_count"},
      report.out);
  return count.out;
}

// `invocation` started from a shell, which sends it SIGTERM once the hung
// test has begun and ends as it did.
Invocation stopped_when_hung(Invocation invocation, const TempDir& directory) {
  std::vector<std::string> args = {"-c",
                                   "\"$1\" \"$3\" >\"$2/out\" 2>/dev/null &\n"
                                   "pid=$!\n"
                                   "tries=0\n"
                                   "until grep -q 'tools::d_hangs' \"$2/out\" || "
                                   "[ $tries -ge 2000 ]; do\n"
                                   "  sleep 0.01; tries=$((tries + 1))\n"
                                   "done\n"
                                   "sleep 0.2\n"
                                   "kill -TERM $pid\n"
                                   "wait $pid\n",
                                   "sh", vesk::e2e::bin_path(invocation.program), directory.path()};
  args.insert(args.end(), invocation.args.begin(), invocation.args.end());
  invocation.args = std::move(args);
  invocation.program = "/bin/sh";
  return invocation;
}

struct CoverageCase {
  const char* run;
  std::vector<std::string> args;
  Invocation::Environment env;
  bool stopped;  // by SIGTERM from outside, while the hung test runs
  int status;
  // The tests whose counts the data keeps: a crashed or hung test's process
  // takes its counts with it.
  const char* tests_counted;
};

TEST(ExitToolsTest, EveryRunLeavesItsCoverageCountsCountedOnce) {
  const std::string object = VESK_EXIT_TOOLS_OBJECT;
  const std::string notes = object.substr(0, object.size() - 2) + ".gcno";
  const CoverageCase cases[] = {
      {"a passing run", {"tools::a_passes", "--exact"}, {}, false, 0, "1\n"},
      {"a failing run", {}, {}, false, 101, "6\n"},
      // The last process runs only the test after the second crash.
      {"a run continued after two crashes",
       {"--test-threads=1"},
       {{"VESK_FIXTURE_CRASH", "1"}},
       false,
       101,
       "1\n"},
      {"a run continued after a hung test",
       {"--test-threads=1"},
       {{"VESK_FIXTURE_HANG", "1"}, {"VESK_TEST_TIMEOUT", "0.2"}},
       false,
       101,
       "2\n"},
      {"a run stopped by SIGTERM",
       {"--test-threads=1"},
       {{"VESK_FIXTURE_HANG", "1"}},
       true,
       128 + SIGTERM,
       "4\n"},
  };
  for (const CoverageCase& c : cases) {
    SCOPED_TRACE(c.run);
    const TempDir directory;
    std::filesystem::copy_file(notes, directory / "counts.gcno");
    Invocation::Environment env = c.env;
    // The counts go to the scratch directory, under the file name alone.
    env["GCOV_PREFIX"] = directory.path();
    env["GCOV_PREFIX_STRIP"] = "1000";
    Invocation invocation = exit_tools(c.args, env);
    if (c.stopped) invocation = stopped_when_hung(std::move(invocation), directory);
    const Completed done = run(invocation);
    EXPECT_EQ(done.status, c.status) << done.err;
    const std::string data = directory / (std::filesystem::path(object).stem().string() + ".gcda");
    if (!std::filesystem::exists(data)) {
      ADD_FAILURE() << "no coverage data";
      continue;
    }
    std::filesystem::rename(data, directory / "counts.gcda");
    EXPECT_EQ(calls_counted(directory, "(anonymous namespace)::counted_once_per_test(int)"),
              c.tests_counted);
    // The program started once in the last process; nothing else counted it.
    EXPECT_EQ(calls_counted(directory, "main"), "1\n");
  }
}

#endif

// The status the leak checker ends a process with when it finds a leak at exit.
#if defined(__SANITIZE_ADDRESS__)
constexpr int leak_status = 1;
#else
constexpr int leak_status = 23;
#endif

TEST(ExitToolsTest, ALeakIsReportedWhetherTheRunPassesOrFails) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the fixture has no leak checker under ThreadSanitizer";
#endif
  struct LeakCase {
    const char* run;
    std::vector<std::string> args;
    int status;
  };
  // A failing run keeps its own status: the failure shows either way.
  const LeakCase cases[] = {
      {"the leaking test alone", {"tools::a_passes"}, leak_status},
      {"beside a failing test", {"tools::a_passes", "tools::b_fails"}, 101},
  };
  for (const LeakCase& c : cases) {
    SCOPED_TRACE(c.run);
    const Completed done = run(exit_tools(c.args, {{"VESK_FIXTURE_LEAK", "1"}}));
    EXPECT_EQ(done.status, c.status) << done.err;
    EXPECT_NE(done.err.find("LeakSanitizer: detected memory leaks"), std::string::npos) << done.err;
    EXPECT_NE(done.err.find(" 64 byte(s) leaked in 1 allocation(s)."), std::string::npos)
        << done.err;
  }
}

}  // namespace
