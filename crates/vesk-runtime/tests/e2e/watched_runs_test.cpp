// Runs under the tools that watch a process from outside (vesk-runner-watched):
// valgrind's thread checkers see a clean run as clean and a test's race as a
// race; under memcheck or a debugger a crash ends the run where it happened,
// and the tool shows it there. Skipped where a tool is not installed, and in
// sanitizer builds, which valgrind cannot run.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "external_tools.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::bin_path;
using vesk::e2e::Completed;
using vesk::e2e::find_on_path;
using vesk::e2e::Invocation;
using vesk::e2e::run;

class WatchedRunsTest : public testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "valgrind and a debugger watch programs built without a sanitizer";
#endif
    // The crashing children inherit this: no core files.
    const rlimit no_core{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
  }

  /// Runs the fixture with `program_args` under `tool` with `tool_args`.
  static Completed under(const std::string& tool, std::vector<std::string> tool_args,
                         const std::vector<std::string>& program_args,
                         Invocation::Environment env = {}) {
    tool_args.push_back(bin_path("vesk-runner-watched"));
    tool_args.insert(tool_args.end(), program_args.begin(), program_args.end());
    return run({find_on_path(tool), std::move(tool_args), std::move(env)});
  }
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(WatchedRunsTest, ThreadCheckersSeeTheRunnerCleanAndATestsRace) {
  if (find_on_path("valgrind").empty()) GTEST_SKIP() << "valgrind is not installed";
  for (const std::string tool : {"--tool=helgrind", "--tool=drd"}) {
    const std::vector<std::string> args = {tool, "--error-exitcode=1", "--"};
    const Completed quiet = under("valgrind", args, {"--test-threads=2"});
    EXPECT_EQ(quiet.status, 0) << tool << "\n" << quiet.err;
    EXPECT_TRUE(contains(quiet.err, "ERROR SUMMARY: 0 errors")) << tool << "\n" << quiet.err;
    EXPECT_TRUE(contains(quiet.out, "test result: ok. 7 passed")) << quiet.out;

    const Completed raced =
        under("valgrind", args, {"--test-threads=2"}, {{"VESK_FIXTURE_RACE", "1"}});
    EXPECT_EQ(raced.status, 1) << tool << "\n" << raced.err;
    EXPECT_TRUE(contains(raced.err, "ERROR SUMMARY: 1 errors")) << tool << "\n" << raced.err;
    EXPECT_TRUE(contains(raced.err, "two_threads_write_one_variable")) << tool << "\n" << raced.err;
  }
}

// The crash is the tool's to show: the run does not go on in a new image of
// the program, later tests do not run, and the process ends by the signal.
TEST_F(WatchedRunsTest, UnderMemcheckACrashEndsTheRunWithTheToolsSummary) {
  if (find_on_path("valgrind").empty()) GTEST_SKIP() << "valgrind is not installed";
  const Completed done = under("valgrind", {"--error-exitcode=1", "--"}, {"--test-threads=1"},
                               {{"VESK_FIXTURE_CRASH", "1"}});
  EXPECT_EQ(done.signal, SIGSEGV) << done.err;
  EXPECT_TRUE(contains(done.err, "Invalid write of size 4")) << done.err;
  EXPECT_TRUE(contains(done.err, "write_through_null() (watched_tests.cpp:")) << done.err;
  EXPECT_TRUE(contains(done.err, "error: test crash::writes_through_null died with signal SIGSEGV"))
      << done.err;
  EXPECT_TRUE(contains(done.err, "ERROR SUMMARY: 1 errors")) << done.err;
  EXPECT_FALSE(contains(done.err, "execve")) << done.err;
  EXPECT_FALSE(contains(done.out, "later::runs_after_the_crash")) << done.out;
}

TEST_F(WatchedRunsTest, UnderADebuggerACrashStopsInTheTestAndIsNotCarriedOn) {
  if (find_on_path("gdb").empty()) GTEST_SKIP() << "gdb is not installed";
  const Completed done =
      under("gdb", {"-nx", "-batch", "-ex", "run", "-ex", "bt", "-ex", "continue", "--args"},
            {"--test-threads=1"}, {{"VESK_FIXTURE_CRASH", "1"}});
  EXPECT_TRUE(contains(done.out, "received signal SIGSEGV")) << done.out;
  EXPECT_TRUE(contains(done.out, "#0 ")) << done.out;
  EXPECT_TRUE(contains(done.out, "write_through_null () at")) << done.out;
  EXPECT_TRUE(contains(done.out, "vesk_test_writes_through_null () at")) << done.out;
  // Continued, the crash ends the process: no fork, no new image, no later test.
  EXPECT_FALSE(contains(done.out, "is executing new program")) << done.out;
  EXPECT_FALSE(contains(done.out, "Detaching after fork")) << done.out;
  EXPECT_FALSE(contains(done.out, "later::runs_after_the_crash")) << done.out;
}

}  // namespace
