// Tests written as C++ tests are (vesk-runner-isolation): what they print
// through the standard streams, the threads they start and the processes
// they fork are theirs, at any thread count and in every format, with
// standard output a pipe as in CI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "expect.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::mask_thread_ids;
using vesk::e2e::run;

const std::string source = "crates/vesk-runtime/tests/fixtures/isolation_tests.cpp";

// Crashes leave no core file, and the sanitizers leave the fatal signals to
// the runner, as they do for programs that handle them.
Completed run_isolation(std::vector<std::string> args, Invocation::Environment env = {}) {
  env = vesk::e2e::fatal_signals_to_the_program(std::move(env));
  return run({"vesk-runner-isolation", std::move(args), std::move(env)});
}

// The "---- NAME stdout ----" block of a pretty report, up to the next block
// or the closing list of names.
std::string block_of(const std::string& report, const std::string& name) {
  const std::string heading = "---- " + name + " stdout ----\n";
  const std::size_t start = report.find(heading);
  if (start == std::string::npos) return "<no block for " + name + ">";
  const std::size_t from = start + heading.size();
  std::size_t end = report.find("\n---- ", from);
  const std::size_t list = report.find("\n\nfailures:\n", from);
  const std::size_t successes = report.find("\n\nsuccesses:\n", from);
  for (const std::size_t other : {list, successes}) {
    if (other < end) end = other;
  }
  return mask_thread_ids(report.substr(from, end - from));
}

// The report of a failed VESK_CHECK_EQ(left, right) at line:column.
std::string check_report(int line, int column, const std::string& left, const std::string& right,
                         const std::string& thread = "<unnamed>") {
  return "\nthread '" + thread + "' ({tid}) panicked at " + source + ":" + std::to_string(line) +
         ":" + std::to_string(column) + ":\nassertion `left == right` failed\n  left: " + left +
         "\n right: " + right + "\n  expr: " + left + " == " + right + "\n";
}

const std::string hint =
    "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n";

TEST(Isolation, PrintsAndThreadFailuresAreTheTestsOwn) {
  for (const char* threads : {"--test-threads=1", "--test-threads=2", "--test-threads=4"}) {
    SCOPED_TRACE(threads);
    const Completed done = run_isolation({threads, "--show-output", "streams::", "threads::"});
    EXPECT_EQ(done.status, 101) << done.err;
    EXPECT_EQ(done.err, "");
    const std::string& out = done.out;
    for (const char* line :
         {"test streams::prints_and_passes ... ok", "test threads::nested_threads_print ... ok",
          "test streams::prints_every_way_then_fails ... FAILED",
          "test threads::check_fails_on_std_thread ... FAILED",
          "test threads::assertion_ends_only_its_thread ... FAILED",
          "test threads::assertion_in_async ... FAILED",
          "test result: FAILED. 2 passed; 4 failed;"}) {
      EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    // Which test writes the one hint depends on the order tests end in.
    std::string report = out;
    if (const std::size_t at = report.find(hint); at != std::string::npos) {
      report.erase(at, hint.size());
    }
    EXPECT_EQ(block_of(report, "streams::prints_every_way_then_fails"),
              "cout 1\nprintf 2\ncerr 3\nstderr 4\nputs 5\nclog 6\n" +
                  check_report(99, 3, "1", "2", "streams::prints_every_way_then_fails") +
                  "after the check\n");
    EXPECT_EQ(block_of(report, "streams::prints_and_passes"), "passing output\nno line end");
    EXPECT_EQ(block_of(report, "threads::check_fails_on_std_thread"),
              "from the thread\n" + check_report(111, 5, "3", "4") + "joined\n");
    EXPECT_EQ(block_of(report, "threads::assertion_ends_only_its_thread"),
              "\nthread '<unnamed>' ({tid}) panicked at " + source +
                  ":119:5:\nassertion failed: false\nthe test goes on\n");
    EXPECT_EQ(block_of(report, "threads::assertion_in_async"), check_report(128, 5, "5", "6"));
    EXPECT_EQ(block_of(report, "threads::nested_threads_print"), "from a grandchild\n");
  }
}

TEST(Isolation, CapturedPrintsReachEveryFormat) {
  const std::vector<std::string> tests = {"--exact", "streams::prints_and_passes",
                                          "threads::check_fails_on_std_thread"};
  std::vector<std::string> json = {"-Z", "unstable-options", "--format", "json",
                                   "--test-threads=2"};
  json.insert(json.end(), tests.begin(), tests.end());
  const Completed as_json = run_isolation(json, {{"VESK_TEST_EXPERIMENTAL", "1"}});
  EXPECT_EQ(as_json.status, 101);
  EXPECT_NE(as_json.out.find(R"("stdout": "from the thread\n\nthread '<unnamed>')"),
            std::string::npos)
      << as_json.out;

  std::vector<std::string> junit = {"-Z", "unstable-options", "--format", "junit"};
  junit.insert(junit.end(), tests.begin(), tests.end());
  const Completed as_junit = run_isolation(junit, {{"VESK_TEST_EXPERIMENTAL", "1"}});
  EXPECT_EQ(as_junit.status, 101);
  EXPECT_NE(as_junit.out.find("<system-out><![CDATA[from the thread]]>"), std::string::npos)
      << as_junit.out;

  std::vector<std::string> terse = {"--format", "terse", "--test-threads=1"};
  terse.insert(terse.end(), tests.begin(), tests.end());
  const Completed as_terse = run_isolation(terse);
  EXPECT_EQ(as_terse.status, 101);
  EXPECT_NE(as_terse.out.find("---- threads::check_fails_on_std_thread stdout ----\nfrom the "
                              "thread\n"),
            std::string::npos)
      << as_terse.out;
}

// With capture off, what a test prints comes before its result, in order.
TEST(Isolation, UncapturedPrintsArriveInOrderWithTheReport) {
  const Completed done =
      run_isolation({"--test-threads=1", "--nocapture", "--exact", "streams::prints_and_passes",
                     "threads::nested_threads_print"});
  EXPECT_EQ(done.status, 0);
  EXPECT_NE(done.out.find("test streams::prints_and_passes ... passing output\nno line endok\n"
                          "test threads::nested_threads_print ... from a grandchild\nok\n"),
            std::string::npos)
      << done.out;
}

// A thread no test started: a failure there is the test's while that test
// runs alone; beside another test it is nobody's, goes to standard error and
// fails the run.
TEST(Isolation, PoolThreadFailures) {
  const Completed alone =
      run_isolation({"--test-threads=4", "--exact", "pool::check_fails_on_a_pool_thread"});
  EXPECT_EQ(alone.status, 101);
  EXPECT_EQ(alone.err, "");
  EXPECT_EQ(block_of(alone.out, "pool::check_fails_on_a_pool_thread"),
            check_report(150, 19, "7", "8") + hint);

  const Completed beside = run_isolation(
      {"--test-threads=4", "--exact", "pool::check_fails_beside_another_test", "pool::sleeps"});
  EXPECT_EQ(beside.status, 101);
  EXPECT_NE(beside.out.find("test result: ok. 2 passed; 0 failed;"), std::string::npos)
      << beside.out;
  EXPECT_EQ(mask_thread_ids(beside.err), check_report(156, 19, "9", "10") + hint);
}

// Forked children end as they would without the runner, at any thread count
// and after a crash that the run went on from.
TEST(Isolation, ForkedChildrenAreTheirOwn) {
  for (const char* threads : {"--test-threads=1", "--test-threads=4"}) {
    SCOPED_TRACE(threads);
    const Completed done = run_isolation({threads, "fork::", "crash::on_a_std_thread"});
    EXPECT_EQ(done.status, 101) << done.err;
    for (const char* line :
         {"test fork::child_aborts ... ok", "test fork::child_crashes ... ok",
          "test fork::child_check_reports_on_its_stderr ... ok",
          "test fork::child_returns_from_the_body ... ok", "test crash::on_a_std_thread ... FAILED",
          "test result: FAILED. 4 passed; 1 failed;"}) {
      EXPECT_NE(done.out.find(line), std::string::npos) << line << "\n" << done.out;
    }
    EXPECT_EQ(block_of(done.out, "crash::on_a_std_thread"),
              "before the crash\nnote: test died with signal SIGSEGV (Segmentation fault)")
        << done.out;
    // Tests running beside the crash are named on a line of their own.
    EXPECT_EQ(done.err.substr(0, done.err.find('\n') + 1),
              "error: test crash::on_a_std_thread died with signal SIGSEGV\n");
  }
}

// A crash on a thread no test started, while one test runs, is that test's;
// the run goes on with the pool the program made at its start.
TEST(Isolation, PoolThreadCrashWhileOneTestRuns) {
  const Completed done = run_isolation(
      {"--test-threads=1", "--exact", "crash::on_a_pool_thread", "pool::runs_a_task"});
  EXPECT_EQ(done.status, 101) << done.err;
  EXPECT_NE(done.out.find("test crash::on_a_pool_thread ... FAILED\n"
                          "test pool::runs_a_task ... ok\n"),
            std::string::npos)
      << done.out;
  EXPECT_EQ(done.err, "error: test crash::on_a_pool_thread died with signal SIGSEGV\n");
}

// A crash on a thread no test started while several tests run is nobody's:
// they run again one at a time, the crash belongs to the test it recurs with,
// and one that does not recur still fails the run.
TEST(Isolation, PoolThreadCrashBesideSeveralTests) {
  const Completed recurs =
      run_isolation({"--test-threads=4", "--exact", "crash::on_a_pool_thread", "pool::sleeps"});
  EXPECT_EQ(recurs.status, 101) << recurs.err;
  EXPECT_NE(recurs.out.find("test crash::on_a_pool_thread ... FAILED\n"), std::string::npos)
      << recurs.out;
  EXPECT_NE(recurs.out.find("test pool::sleeps ... ok\n"), std::string::npos) << recurs.out;
  EXPECT_EQ(recurs.err.substr(0, recurs.err.find('\n') + 1),
            "error: a thread outside any test died with signal SIGSEGV\n");
  EXPECT_NE(recurs.err.find("error: test crash::on_a_pool_thread died with signal SIGSEGV\n"),
            std::string::npos)
      << recurs.err;

  vesk::e2e::TempDir directory;
  const Completed once =
      run_isolation({"--test-threads=4", "--exact", "crash::once_on_a_pool_thread", "pool::sleeps"},
                    {{"VESK_FIXTURE_CRASH_ONCE", directory / "crashed"}});
  EXPECT_EQ(once.status, 101) << once.err;
  EXPECT_NE(once.out.find("test result: ok. 2 passed; 0 failed;"), std::string::npos) << once.out;
  EXPECT_EQ(once.err.substr(0, once.err.find('\n') + 1),
            "error: a thread outside any test died with signal SIGSEGV\n");
}

// A thread that outlived its test, or a pool's worker made by an earlier
// test, is outside any test: while one test runs, its failure and what it
// prints are that test's; beside another, the failure goes to standard error
// and fails the run.
TEST(Isolation, ThreadsThatOutliveTheirTestAreOutsideAnyTest) {
  const Completed alone =
      run_isolation({"--test-threads=1", "--exact", "outlive::leaves_a_failing_thread",
                     "outlive::waits_for_the_thread"});
  EXPECT_EQ(alone.status, 101);
  EXPECT_EQ(alone.err, "");
  EXPECT_NE(alone.out.find("test outlive::leaves_a_failing_thread ... ok\n"), std::string::npos)
      << alone.out;
  EXPECT_EQ(block_of(alone.out, "outlive::waits_for_the_thread"),
            "from a thread that outlived its test\n" + check_report(322, 5, "13", "14") + hint);

  const Completed beside =
      run_isolation({"--test-threads=4", "--exact", "outlive::leaves_a_failing_thread",
                     "outlive::waits_for_the_thread", "outlive::waits_beside"},
                    {{"VESK_FIXTURE_WAITERS", "2"}});
  EXPECT_EQ(beside.status, 101);
  EXPECT_NE(beside.out.find("test result: ok. 3 passed; 0 failed;"), std::string::npos)
      << beside.out;
  EXPECT_EQ(mask_thread_ids(beside.err), check_report(322, 5, "13", "14") + hint);

  const Completed pool = run_isolation(
      {"--test-threads=1", "--exact", "outlive::makes_a_pool", "outlive::pool_made_earlier_fails"});
  EXPECT_EQ(pool.status, 101);
  EXPECT_EQ(pool.err, "");
  EXPECT_EQ(block_of(pool.out, "outlive::pool_made_earlier_fails"),
            "from the earlier test's pool\n" + check_report(338, 9, "17", "18") + hint);
}

// A crash there, while one test runs, is that test's: the run goes on to the
// tests after it and writes its report file.
TEST(Isolation, CrashOnAThreadThatOutlivedItsTest) {
  vesk::e2e::TempDir directory;
  const std::string junit = directory / "report.xml";
  const Completed done =
      run_isolation({"--test-threads=1", "--exact", "outlive::leaves_a_crashing_thread",
                     "outlive::waits_for_the_thread", "pool::runs_a_task"},
                    {{"VESK_TEST_REPORT", "junit:" + junit}});
  EXPECT_EQ(done.status, 101) << done.err;
  EXPECT_NE(done.out.find("test outlive::leaves_a_crashing_thread ... ok\n"
                          "test outlive::waits_for_the_thread ... FAILED\n"
                          "test pool::runs_a_task ... ok\n"),
            std::string::npos)
      << done.out;
  EXPECT_EQ(done.err, "error: test outlive::waits_for_the_thread died with signal SIGSEGV\n");
  EXPECT_NE(vesk::e2e::read_file(junit).find("tests=\"3\""), std::string::npos);
}

// A thread's thread_local objects are destroyed before its join returns: a
// failure there fails the test that joined it, beside another test too.
TEST(Isolation, ThreadLocalDestructorFailsTheJoiningTest) {
  for (const char* threads : {"--test-threads=1", "--test-threads=4"}) {
    SCOPED_TRACE(threads);
    const Completed done = run_isolation(
        {threads, "--exact", "outlive::thread_local_destructor_fails", "pool::sleeps"});
    EXPECT_EQ(done.status, 101);
    EXPECT_EQ(done.err, "");
    EXPECT_NE(done.out.find("test outlive::thread_local_destructor_fails ... FAILED\n"),
              std::string::npos)
        << done.out;
    EXPECT_EQ(
        block_of(done.out, "outlive::thread_local_destructor_fails"),
        "destroying the thread's object\n" + check_report(313, 5, "15", "16") + hint + "joined\n");
  }
}

}  // namespace
