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

}  // namespace
