// GoogleTest's assertions and GoogleMock's mocks and matchers inside tests
// (vesk-runner-gtest, linked with vesk::gtest_interop) end to end: a failure
// GoogleTest records fails the test that made it, with GoogleTest's text at
// its file and line in the test's output, in order with the test's own
// reports; passing ones leave the run green and print nothing of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect.hpp"
#include "external_tools.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::masked;
using vesk::e2e::run;

const std::string at = "panicked at crates/vesk-runtime/tests/fixtures/gtest_interop_tests.cpp:";

/// The captured output of `test` in a pretty report: the text between its
/// "---- {test} stdout ----" line and the next section or the failure list.
std::string section_of(const std::string& out, const std::string& test) {
  const std::string head = "---- " + test + " stdout ----\n";
  const std::size_t start = out.find(head);
  if (start == std::string::npos) return "";
  const std::size_t body = start + head.size();
  const std::size_t next = std::min(out.find("\n---- ", body), out.find("\nfailures:\n", body));
  return out.substr(body, next - body);
}

/// Whether `pieces` occur in `text` one after another.
::testing::AssertionResult in_order(const std::string& text,
                                    const std::vector<std::string>& pieces) {
  std::size_t from = 0;
  for (const std::string& piece : pieces) {
    const std::size_t found = text.find(piece, from);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure() << "missing, or out of order: \"" << piece << "\"\nin:\n"
                                           << text;
    }
    from = found + piece.size();
  }
  return ::testing::AssertionSuccess();
}

struct FailingTest {
  std::string name;
  std::vector<std::string> output;  ///< pieces of its captured output, in order
};

const std::vector<FailingTest> failing_tests = {
    {"assertions::fail_in_order",
     {at + "41:3:\nassertion `left == right` failed\n",
      at + "42:0:\nExpected equality of these values:\n  2\n  3\n",
      // The fatal assertion returns from the helper, and only from it.
      at + "34:0:\nExpected equality of these values:\n  1 + 1\n    Which is: 2\n  3\n"
           "in the helper\n",
      "back from the helper\n", at + "45:0:\nFailed\nadded\n"}},
    {"matchers::elements_fail",
     {at + "56:0:\nValue of: values\nExpected: has 2 elements where\n",
      "  Actual: { 1, 2 }, whose element #1 doesn't match\n"}},
    {"mocks::expected_call_never_made",
     {at + "67:0:\nActual function call count doesn't match EXPECT_CALL(sink, put(3))...\n"
           "         Expected: to be called once\n"
           "           Actual: never called - unsatisfied and active\n"}},
    // GoogleMock gives an unexpected call no place of its own; its message
    // names the expectations it tried.
    {"mocks::unexpected_call",
     {"panicked at unknown file:0:0:\nUnexpected mock function call - returning directly.\n"
      "    Function call: put(4)\n",
      "gtest_interop_tests.cpp:79: EXPECT_CALL(sink, put(3))...\n"}},
    {"threads::failure_on_a_started_thread",
     {at + "84:0:\nExpected equality of these values:\n  2\n  3\non the started thread\n"}},
};

TEST(GtestInterop, FailuresFailTheirTestWithGoogleTestsTextInItsOutput) {
  for (const char* threads : {"--test-threads=1", "--test-threads=4"}) {
    const Completed done = run({"vesk-runner-gtest", {threads}});
    EXPECT_EQ(done.status, 101) << threads;
    EXPECT_EQ(done.err, "") << threads;
    const std::string out = masked(done.out);
    for (const char* passing :
         {"assertions::pass", "capture::reads_back_stdout", "matchers::pass", "mocks::pass"}) {
      EXPECT_NE(out.find("test " + std::string(passing) + " ... ok\n"), std::string::npos)
          << threads << " " << passing << "\n"
          << out;
    }
    for (const FailingTest& test : failing_tests) {
      EXPECT_NE(out.find("test " + test.name + " ... FAILED\n"), std::string::npos)
          << threads << " " << test.name << "\n"
          << out;
      EXPECT_TRUE(in_order(section_of(out, test.name), test.output)) << threads;
    }
    EXPECT_EQ(out.find("after the fatal assertion"), std::string::npos) << out;
    EXPECT_NE(out.find("test result: FAILED. 4 passed; 5 failed;"), std::string::npos) << out;
  }
}

TEST(GtestInterop, PassingOnesLeaveTheRunGreen) {
  const Completed done = run({"vesk-runner-gtest", {"--test-threads=1", "pass"}});
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.err, "");
  // The runner's lines and nothing of GoogleTest's.
  EXPECT_EQ(masked(done.out),
            "\n"
            "running 3 tests\n"
            "test assertions::pass ... ok\n"
            "test matchers::pass ... ok\n"
            "test mocks::pass ... ok\n"
            "\n"
            "test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 6 filtered out; "
            "finished in {S}s\n"
            "\n");
}

TEST(GtestInterop, JsonReportFileCarriesGoogleTestsText) {
  const vesk::e2e::TempDir directory;
  const std::string path = directory / "report.json";
  const Completed done = run({"vesk-runner-gtest",
                              {"--exact", "matchers::elements_fail"},
                              {{"VESK_TEST_REPORT", "json:" + path}}});
  EXPECT_EQ(done.status, 101);
  const std::string failed_output = vesk::e2e::jq_raw(
      "select(.event == \"failed\" and .type == \"test\") | .stdout", vesk::e2e::read_file(path));
  EXPECT_TRUE(in_order(masked(failed_output), failing_tests[1].output));
}

TEST(GtestInterop, FailureWhileTheProgramStartsFailsTheRun) {
  const Completed done =
      run({"vesk-runner-gtest", {"pass"}, {{"VESK_FIXTURE_GTEST_AT_START", "1"}}});
  EXPECT_EQ(done.status, 101);
  EXPECT_TRUE(in_order(done.out + done.err, {at + "29:0:\nFailed\nraised at start\n"}));
}

const std::string refused_death_test =
    "GoogleTest's death tests (EXPECT_DEATH, ASSERT_DEATH, EXPECT_EXIT, ASSERT_EXIT) do not run "
    "inside vesk tests: write them as VESK_CHECK_DIES, VESK_ASSERT_DIES, VESK_CHECK_EXITS or "
    "VESK_ASSERT_EXITS\n";

const std::string fixtures_at =
    "panicked at crates/vesk-runtime/tests/fixtures/gtest_fixture_tests.cpp:";

// GoogleTest's order: the suite's set-up once before its first test,
// SetUp, the body unless SetUp failed fatally or skipped, TearDown always;
// a skip ignores the test unless it failed first; the failure queries see
// the running vesk test.
TEST(GtestInterop, FixturesSkipsAndQueriesFollowGoogleTestsRules) {
  const std::vector<FailingTest> failing = {
      {"FailingSetUp::fails_without_its_body",
       {fixtures_at + "38:0:\nValue of: false\n  Actual: false\nExpected: true\nthe set-up fails\n",
        "TearDown after the failed SetUp\n"}},
      {"Prepared::fails_after_set_up",
       {"SetUp\nbody\n", fixtures_at + "56:0:\nExpected equality of these values:\n  value\n",
        "TearDown\n"}},
      {"queries::fails_and_stops_after_a_fatal_helper",
       {fixtures_at + "18:0:\n", "in the helper\n", "stopped after the helper\n"}},
      {"queries::fails_nonfatally", {fixtures_at + "92:0:\n"}},
      {"skips::fails_before_skipping", {fixtures_at + "78:0:\n"}},
      // Never a crash: GoogleTest's death tests fail, naming vesk's own.
      {"death::fails_with_a_pointer_to_vesks_own",
       {fixtures_at + "104:0:\n" + refused_death_test, "after EXPECT_DEATH\n",
        fixtures_at + "106:0:\n" + refused_death_test}},
  };
  for (const char* threads : {"--test-threads=1", "--test-threads=4"}) {
    const Completed done = run({"vesk-runner-gtest-fixtures", {threads}});
    EXPECT_EQ(done.status, 101) << threads;
    EXPECT_EQ(done.err, "") << threads;
    const std::string out = masked(done.out);
    for (const char* line : {"test Prepared::passes ... ok\n", "test queries::passes ... ok\n",
                             "test SkippingSetUp::is_skipped ... ignored, no device here\n",
                             "test skips::is_skipped ... ignored, not on this machine\n"}) {
      EXPECT_NE(out.find(line), std::string::npos) << threads << " " << line << "\n" << out;
    }
    for (const FailingTest& test : failing) {
      EXPECT_NE(out.find("test " + test.name + " ... FAILED\n"), std::string::npos)
          << threads << " " << test.name << "\n"
          << out;
      EXPECT_TRUE(in_order(section_of(out, test.name), test.output)) << threads;
    }
    for (const char* never :
         {"the body ran", "after the fatal assertion", "went on", "after ASSERT_EXIT"}) {
      EXPECT_EQ(out.find(never), std::string::npos) << threads << " " << never << "\n" << out;
    }
    // The suite's tear-down comes once, after the last test.
    EXPECT_TRUE(in_order(
        out, {"test result: FAILED. 2 passed; 6 failed; 2 ignored;", "\nTearDownTestSuite\n"}))
        << threads;
    EXPECT_EQ(out.find("TearDownTestSuite"), out.rfind("TearDownTestSuite")) << out;
  }
}

TEST(GtestInterop, SkipsAreIgnoredInTheJunitReport) {
  const vesk::e2e::TempDir directory;
  const std::string path = directory / "report.xml";
  const Completed done = run({"vesk-runner-gtest-fixtures",
                              {"--exact", "skips::is_skipped"},
                              {{"VESK_TEST_REPORT", "junit:" + path}}});
  EXPECT_EQ(done.status, 0);
  const std::string report = vesk::e2e::read_file(path);
  EXPECT_NE(report.find("name=\"skips::is_skipped\""), std::string::npos) << report;
  EXPECT_NE(report.find("<skipped message=\"not on this machine\"/>"), std::string::npos) << report;
}

// Without the interop GoogleTest's failures would pass unseen: nothing runs.
TEST(GtestInterop, AProgramLinkingGoogleTestWithoutTheInteropIsRefused) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--list"}}) {
    const Completed done = run({"vesk-runner-gtest-forgotten", arguments});
    EXPECT_EQ(done.status, 101);
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(done.err,
              "error: this program links GoogleTest without vesk::gtest_interop, so GoogleTest's "
              "failures would pass unseen: link vesk::gtest_interop beside GTest::gtest or "
              "GTest::gmock\n");
  }
}

}  // namespace
