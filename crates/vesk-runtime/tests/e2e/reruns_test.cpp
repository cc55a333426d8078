// Retries of failed tests and repeated runs end to end: what the console,
// standard error and the report files say of a test that failed some of its
// runs, at one thread and at several.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expect.hpp"
#include "external_tools.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::masked;
using vesk::e2e::occurrences;
using vesk::e2e::read_file;
using vesk::e2e::run;
using vesk::e2e::TempDir;

// The flaky fixture's `flaky::` tests with `variables`; the test that
// crashes on its first run leaves its mark in `directory`.
Completed run_flaky(const TempDir& directory, std::vector<std::string> args,
                    Invocation::Environment variables) {
  variables["VESK_FLAKY_MARK"] = directory / "crashed";
  return run(Invocation("vesk-runner-flaky", std::move(args),
                        vesk::e2e::fatal_signals_to_the_program(std::move(variables))));
}

std::string sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', begin)) {
    lines.push_back(text.substr(begin, end + 1 - begin));
    begin = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted.append(line);
  return sorted;
}

const std::string always_fails_report =
    "failing again\n"
    "\n"
    "thread 'flaky::always_fails' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/flaky_tests.cpp:51:3:\n"
    "assertion failed: 1 + 1 == 3\n"
    "  left: 2\n"
    " right: 3\n";

TEST(Retries, AFlakyTestPassesWithANoteAndAFailingOneShowsEveryRun) {
  const TempDir directory;
  const Completed done =
      run_flaky(directory, {"flaky::", "--test-threads=1"}, {{"VESK_TEST_RETRIES", "2"}});
  EXPECT_EQ(done.status, 101);
  EXPECT_EQ(masked(done.out),
            "\n"
            "running 3 tests\n"
            "test flaky::always_fails ... FAILED\n"
            "test flaky::crashes_first ... ok\n"
            "test flaky::every_other_run ... ok\n"
            "\n"
            "failures:\n"
            "\n"
            "---- flaky::always_fails stdout ----\n" +
                always_fails_report +
                "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n" +
                always_fails_report + always_fails_report +
                "\n"
                "\n"
                "failures:\n"
                "    flaky::always_fails\n"
                "\n"
                "test result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 2 filtered out; "
                "finished in {S}s\n"
                "\n");
  EXPECT_EQ(done.err,
            "error: test flaky::crashes_first died with signal SIGSEGV\n"
            "note: flaky::crashes_first failed 1 of 2 runs\n"
            "note: flaky::every_other_run failed 1 of 2 runs\n");
}

TEST(Retries, ATestThatFailsOnlyBesideAnotherIsToldApartAndNamesIt) {
  const TempDir directory;
  const Completed done =
      run_flaky(directory, {"flaky_shared::", "--test-threads=4"}, {{"VESK_TEST_RETRIES", "1"}});
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_EQ(done.err,
            "note: flaky_shared::reader failed 1 of 2 runs; it passed alone: it may share state "
            "with flaky_shared::writer\n");
  EXPECT_NE(done.out.find("test flaky_shared::reader ... ok\n"), std::string::npos) << done.out;
  EXPECT_NE(done.out.find("test result: ok. 2 passed; 0 failed;"), std::string::npos);
}

// The CI document has the rerun elements of its schema: a flakyFailure per
// failed run of a test that passed, a rerunFailure per earlier run of one
// that never did; the json file says how many runs each took. A crash starts
// the program again, which starts the counter of the test that fails every
// other run again too: with several threads it is left out.
TEST(Retries, ReportFilesShowEveryFailedRunAtOneAndFourThreads) {
  struct Case {
    std::vector<std::string> args;
    std::size_t flaky;
    std::string runs;
  };
  for (const Case& c : {
           Case{{"flaky::", "--test-threads=1"},
                2,
                "flaky::always_fails failed 2\n"
                "flaky::crashes_first ok 2\n"
                "flaky::every_other_run ok 2\n"},
           Case{{"flaky::always_fails", "flaky::every_other_run", "--test-threads=4"},
                1,
                "flaky::always_fails failed 2\n"
                "flaky::every_other_run ok 2\n"},
       }) {
    const std::string& threads = c.args.back();
    const TempDir directory;
    const std::string xml = directory / "report.xml";
    const std::string json = directory / "report.json";
    const Completed done = run_flaky(directory, c.args,
                                     {{"VESK_TEST_RETRIES", "1"},
                                      {"XML_OUTPUT_FILE", xml},
                                      {"VESK_TEST_REPORT", "json:" + json}});
    EXPECT_EQ(done.status, 101) << threads;
    const std::string document = read_file(xml);
    vesk::e2e::expect_valid_junit(document);
    EXPECT_EQ(occurrences(document, "<flakyFailure "), c.flaky) << threads << document;
    EXPECT_EQ(occurrences(document, "<rerunFailure "), 1U) << threads << document;
    EXPECT_NE(document.find("<flakyFailure message=\"assertion failed: run % 2 == 1&#xA;  left: "
                            "0&#xA; right: 1\" type=\"assert\"><system-out><![CDATA[run 1]]>"),
              std::string::npos)
        << threads << document;
    if (c.flaky == 2) {
      EXPECT_NE(document.find("<flakyFailure message=\"test died with signal SIGSEGV "
                              "(Segmentation fault)\" type=\"assert\"><system-out><![CDATA[about "
                              "to crash]]>"),
                std::string::npos)
          << document;
    }
    EXPECT_NE(document.find("failures=\"1\""), std::string::npos) << document;
    // Sorted: at four threads the results come in any order.
    EXPECT_EQ(
        sorted_lines(vesk::e2e::jq_raw("select(.type == \"test\" and .event != \"started\") | "
                                       "\"\\(.name) \\(.event) \\(.runs)\"",
                                       read_file(json))),
        c.runs)
        << threads;
  }
}

// A run past its time limit is a failed run: the program starts again, as
// after a crash, and the retry runs there; each run's report is kept.
TEST(Retries, ATimeLimitIsAFailedRunRetriedInTheContinuedProgram) {
  const Completed done =
      run(Invocation("vesk-runner-hangs", {"hang::waits_forever", "--exact", "--test-threads=2"},
                     vesk::e2e::fatal_signals_to_the_program(
                         {{"VESK_TEST_TIMEOUT", "0.3"}, {"VESK_TEST_RETRIES", "1"}})));
  EXPECT_EQ(done.status, 101);
  EXPECT_EQ(occurrences(done.out, "test hang::waits_forever ... FAILED (time limit exceeded)\n"),
            1U)
      << done.out;
  EXPECT_EQ(occurrences(done.out, "about to wait\nnote: test did not finish within 0.3 s\n"), 2U)
      << done.out;
}

TEST(Repeat, EachTestRunsNTimesWithOneLineAndItsFailedRunsCounted) {
  const TempDir directory;
  const Completed done =
      run_flaky(directory, {"flaky::", "--test-threads=4"}, {{"VESK_TEST_REPEAT", "6"}});
  EXPECT_EQ(done.status, 101);
  for (const char* line :
       {"test flaky::always_fails ... FAILED\n", "test flaky::crashes_first ... FAILED\n",
        "test flaky::every_other_run ... FAILED\n", "note: failed 6 of 6 runs\n",
        "note: failed 3 of 6 runs\n",
        "about to crash\nnote: failed 1 of 6 runs\nnote: test died with signal "
        "SIGSEGV (Segmentation fault)\n",
        "test result: FAILED. 0 passed; 3 failed;"}) {
    EXPECT_EQ(occurrences(done.out, line), 1U) << line << done.out;
  }
  EXPECT_EQ(occurrences(done.out, "test flaky::"), 3U) << done.out;
}

TEST(Repeat, FailFastStopsAtTheFirstFailingRun) {
  const TempDir directory;
  const Completed done = run_flaky(
      directory,
      {"flaky::always_fails", "--test-threads=1", "-Z", "unstable-options", "--fail-fast"},
      {{"VESK_TEST_REPEAT", "50"}, {"VESK_TEST_EXPERIMENTAL", "1"}});
  EXPECT_EQ(done.status, 101);
  EXPECT_EQ(occurrences(done.out, "failing again\n"), 1U) << done.out;
  EXPECT_NE(done.out.find("note: failed 1 of 1 runs\n"), std::string::npos) << done.out;
}

TEST(Reruns, AValueThatIsNoCountIsRefusedBeforeAnyTest) {
  struct Case {
    const char* variable;
    const char* value;
    const char* error;
  };
  for (const Case& c : {
           Case{"VESK_TEST_RETRIES", "two",
                "error: VESK_TEST_RETRIES is `two`, should be a number from 0 to 1000000\n"},
           Case{"VESK_TEST_REPEAT", "0",
                "error: VESK_TEST_REPEAT is `0`, should be a number from 1 to 1000000\n"},
       }) {
    const TempDir directory;
    const Completed done = run_flaky(directory, {}, {{c.variable, c.value}});
    EXPECT_EQ(done.status, 101) << c.variable;
    EXPECT_EQ(done.out, "") << c.variable;
    EXPECT_EQ(done.err, c.error) << c.variable;
  }
}

}  // namespace
