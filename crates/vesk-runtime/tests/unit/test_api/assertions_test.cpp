// The assertions and checks of <vesk/assert.hpp>: every form passing and
// failing in both families, the report each failure leaves at its own line,
// how values compare, and the context lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <vesk/assert.hpp>

#include "failure_capture.hpp"

namespace {

using vesk::detail::holds;
using vesk::detail::holds_as_written;
using vesk::detail::Op;
using vesk::testing::run_as_test;
using vesk::testing::TestRun;

// Exercises the assertion and check macros by running small bodies as tests and inspecting what
// they leave behind: the first failure, whether the body was stopped, the skip reason and the
// written report. Most tests build a table of cases and hand it to one shared routine, which runs
// each body and compares the results. A failing body stores its own source line in a variable
// shared with that routine just before the macro runs, so the reported position can be checked.
// The remaining tests cover several failures in one body, context lines, skips, use outside a test
// and how values compare.
int parse(const std::string& text) {
  if (text.empty()) throw std::invalid_argument("empty text");
  return static_cast<int>(text.size());
}

// One row of a table: a body to run and what it should leave behind. For a passing case the fatal
// flag is not looked at.
struct Case {
  std::function<void()> body;
  bool fatal;           // an assertion stops the body, a check does not
  std::string message;  // the failure's message; empty when it passes
};

// Runs each case as a test body and checks what its failure left behind: the
// record's first failure, whether the body was stopped, and the report at
// the line the case stored.
void expect_cases(const std::vector<Case>& cases, const int& line) {
  for (const Case& c : cases) {
    // Becomes true only if the body returns normally, which tells a check that went on from an
    // assertion that left.
    bool finished = false;
    const TestRun run = run_as_test([&] {
      c.body();
      finished = true;
    });
    if (c.message.empty()) {
      // The text after << is evaluated only when the expectation fails, which is when the optional
      // holds a value to read.
      EXPECT_FALSE(run.first_failure) << *run.first_failure;
      EXPECT_TRUE(finished);
      continue;
    }
    EXPECT_EQ(run.first_failure, c.message);
    EXPECT_EQ(run.stopped_by.has_value(), c.fatal) << c.message;
    EXPECT_EQ(finished, !c.fatal) << c.message;
    // The line is taken by reference and read here, after the body has run and stored it. A copy
    // made at the call would still be 0. The column after the last colon is left open.
    const std::string place =
        "panicked at crates/vesk-runtime/tests/unit/test_api/assertions_test.cpp:" +
        std::to_string(line) + ":";
    EXPECT_NE(run.report.find(place), std::string::npos) << run.report;
    // The message has to begin right below the position line and end with a line break.
    EXPECT_NE(run.report.find(":\n" + c.message + "\n"), std::string::npos) << run.report;
  }
}

TEST(Assertions, ConditionsShowTheConditionAndTheValuesOfOneComparison) {
  // The bodies capture this by reference and run later, inside expect_cases, so it must outlive
  // the table.
  int line = 0;
  const std::vector<int> one{1};
  const bool flag = true;
  const bool other = false;
  const std::vector<Case> cases = {
      {[&] { VESK_ASSERT(1 + 1 == 2); }, true, ""},
      {[&] {
         // __LINE__ + 1 names the line of the macro below, so the two statements must stay on
         // adjacent lines here and in the other cases.
         line = __LINE__ + 1;
         VESK_CHECK(1 > 2);
       },
       false, "assertion failed: 1 > 2\n  left: 1\n right: 2"},
      {[&] {
         line = __LINE__ + 1;
         VESK_ASSERT(1 > 2, "while counting");
       },
       true, "assertion failed: 1 > 2\n  left: 1\n right: 2\nwhile counting"},
      {[&] {
         line = __LINE__ + 1;
         // The preprocessor splits at the comma inside the braces, as braces do not protect it.
         // The expected text shows that the condition is put together again and not cut at "{1".
         VESK_ASSERT(one == std::vector<int>{1, 2});
       },
       true, "assertion failed: one == std::vector<int>{1, 2}\n  left: [1]\n right: [1, 2]"},
      {[&] {
         line = __LINE__ + 1;
         // With && at the top there is no single comparison, so no left and right values are
         // shown.
         VESK_CHECK(flag && other, "both, please");
       },
       false, "assertion failed: flag && other\nboth, please"},
      {[&] {
         line = __LINE__ + 1;
         VESK_CHECK(other);
       },
       false, "assertion failed: other"},
      {[&] { VESK_CHECK_FALSE(other || 1 > 2); }, false, ""},
      {[&] {
         line = __LINE__ + 1;
         // The negated form shows its condition wrapped as !(flag).
         VESK_ASSERT_FALSE(flag);
       },
       true, "assertion failed: !(flag)"},
  };
  expect_cases(cases, line);
}

TEST(Assertions, ComparisonsShowBothValuesAndTheExpression) {
  int line = 0;
  const std::pair<int, int> pair{1, 2};
  const char* text = "x";
  const char same_buffer[] = "x";
  const char* same_text = same_buffer;
  const char* none = nullptr;
  char buffer[4] = "abc";
  const std::vector<Case> cases = {
      {[&] {
         VESK_CHECK_EQ(buffer, "abc");
         VESK_ASSERT_NE(-1, 4294967295u);
         VESK_CHECK_LT(-1, 1u);
         VESK_CHECK_LE(2, 2.0);
         VESK_CHECK_GT(2.5f, 2);
         VESK_ASSERT_GE(3u, 3);
       },
       true, ""},
      {[&] {
         line = __LINE__ + 1;
         VESK_ASSERT_EQ(std::string("a"), "b");
       },
       true,
       "assertion `left == right` failed\n  left: \"a\"\n right: \"b\"\n"
       "  expr: std::string(\"a\") == \"b\""},
      {[&] {
         line = __LINE__ + 1;
         VESK_CHECK_NE(3, 3u, std::string("twice"));
       },
       false, "assertion `left != right` failed\n  left: 3\n right: 3\n  expr: 3 != 3u\ntwice"},
      {[&] {
         line = __LINE__ + 1;
         VESK_CHECK_LT(pair, std::pair<int, int>{1, 2});
       },
       false,
       "assertion `left < right` failed\n  left: (1, 2)\n right: (1, 2)\n"
       "  expr: pair < std::pair<int, int>{1, 2}"},
      {[&] {
         line = __LINE__ + 1;
         VESK_ASSERT_GE(1, 2, "a, b");
       },
       true, "assertion `left >= right` failed\n  left: 1\n right: 2\n  expr: 1 >= 2\na, b"},
      // A null char pointer is shown, never read.
      {[&] {
         line = __LINE__ + 1;
         VESK_ASSERT_EQ(text, nullptr);
       },
       true,
       "assertion `left == right` failed\n  left: \"x\"\n right: nullptr\n"
       "  expr: text == nullptr"},
      {[&] {
         line = __LINE__ + 1;
         VESK_ASSERT_NE(none, nullptr);
       },
       true,
       "assertion `left != right` failed\n  left: nullptr\n right: nullptr\n"
       "  expr: none != nullptr"},
      {[&] {
         line = __LINE__ + 1;
         VESK_CHECK_EQ(none, "x");
       },
       false,
       "assertion `left == right` failed\n  left: nullptr\n right: \"x\"\n"
       "  expr: none == \"x\""},
      // Two C strings by their texts: a null one equals only another null one.
      {[&] {
         VESK_CHECK_STREQ(text, same_text);
         VESK_ASSERT_STREQ(none, nullptr);
         VESK_CHECK_STRNE(text, none);
         VESK_ASSERT_STRNE(text, "y", "a message");
       },
       true, ""},
      {[&] {
         line = __LINE__ + 1;
         VESK_CHECK_STREQ(none, "");
       },
       false,
       "assertion `left == right` failed\n  left: nullptr\n right: \"\"\n"
       "  expr: none == \"\""},
      {[&] {
         line = __LINE__ + 1;
         VESK_ASSERT_STRNE(text, same_text, "both x");
       },
       true,
       "assertion `left != right` failed\n  left: \"x\"\n right: \"x\"\n"
       "  expr: text != same_text\nboth x"},
  };
  expect_cases(cases, line);
}

// Two char pointers, compared by address, are shown by address and text;
// g++'s NULL (an integer) compares with a pointer.
TEST(Assertions, CharPointersCompareByAddressAndShowBoth) {
  char first[] = "abc";
  char second[] = "abc";
  const char* left = first;
  const char* right = second;
  const char* none = nullptr;
  const TestRun passes = run_as_test([&] {
    VESK_CHECK_EQ(left, first);  // an array on one side: by text
    VESK_CHECK_EQ(left, "abc");
    VESK_CHECK_NE(left, right);
    VESK_CHECK_EQ(NULL, none);
    VESK_CHECK_NE(left, NULL);
    VESK_CHECK(left != right);
  });
  EXPECT_FALSE(passes.first_failure) << *passes.first_failure;
  const TestRun fails = run_as_test([&] { VESK_CHECK_EQ(left, right); });
  ASSERT_TRUE(fails.first_failure);
  EXPECT_TRUE(std::regex_match(*fails.first_failure, std::regex("assertion `left == right` failed\n"
                                                                "  left: 0x[0-9a-f]+ \"abc\"\n"
                                                                " right: 0x[0-9a-f]+ \"abc\"\n"
                                                                "  expr: left == right")))
      << *fails.first_failure;
  const TestRun condition = run_as_test([&] { VESK_CHECK(left == none); });
  ASSERT_TRUE(condition.first_failure);
  EXPECT_TRUE(
      std::regex_match(*condition.first_failure, std::regex("assertion failed: left == none\n"
                                                            "  left: 0x[0-9a-f]+ \"abc\"\n"
                                                            " right: nullptr")))
      << *condition.first_failure;
}

TEST(Assertions, NearComparesWithinATolerance) {
  int line = 0;
  const double nan = std::nan("");
  const double infinity = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {[&] {
         // The bound is inclusive: the difference is 0.25, exact in binary, and equals the
         // tolerance.
         VESK_CHECK_NEAR(1.0, 1.25, 0.25);
         // Infinity minus infinity is NaN, which is not <= 0, so equal values have to pass without
         // relying on the difference.
         VESK_CHECK_NEAR(infinity, infinity, 0.0);
         VESK_ASSERT_NEAR(1, 2, 1);
       },
       true, ""},
      {[&] {
         line = __LINE__ + 1;
         VESK_CHECK_NEAR(1.0, 1.5, 0.25);
       },
       false,
       "assertion `|left - right| <= tolerance` failed\n  left: 1\n right: 1.5\n  diff: 0.5\n"
       " limit: 0.25\n  expr: |1.0 - 1.5| <= 0.25"},
      {[&] {
         line = __LINE__ + 1;
         // Here the difference is NaN as well, but NaN does not equal itself, so even a wide
         // tolerance fails.
         VESK_ASSERT_NEAR(nan, nan, 1.0, "NaN is near nothing");
       },
       true,
       "assertion `|left - right| <= tolerance` failed\n  left: nan\n right: nan\n  diff: nan\n"
       " limit: 1\n  expr: |nan - nan| <= 1.0\nNaN is near nothing"},
  };
  expect_cases(cases, line);
}

TEST(Assertions, ThrowsFormsNameWhatWasThrown) {
  int line = 0;
  const std::vector<Case> cases = {
      {[&] {
         VESK_CHECK_THROWS(parse(""), std::invalid_argument);
         VESK_CHECK_THROWS(parse(""), std::logic_error, "empty");
         VESK_ASSERT_THROWS(throw 42, int);
         VESK_ASSERT_THROWS_ANY(parse(""));
         VESK_CHECK_NO_THROW(parse("a"));
       },
       true, ""},
      {[&] {
         line = __LINE__ + 1;
         VESK_CHECK_THROWS(parse("a"), std::invalid_argument);
       },
       false,
       "assertion `throws std::invalid_argument` failed\n  expr: parse(\"a\")\n threw: nothing"},
      {[&] {
         line = __LINE__ + 1;
         VESK_ASSERT_THROWS(throw std::runtime_error("disk full"), std::invalid_argument);
       },
       true,
       "assertion `throws std::invalid_argument` failed\n"
       "  expr: throw std::runtime_error(\"disk full\")\n"
       " threw: std::runtime_error(\"disk full\")"},
      {[&] {
         line = __LINE__ + 1;
         VESK_CHECK_THROWS(parse(""), std::invalid_argument, "needle");
       },
       false,
       "assertion `throws std::invalid_argument containing \"needle\"` failed\n"
       "  expr: parse(\"\")\n threw: std::invalid_argument(\"empty text\")"},
      // vesk::exactly asks for the whole what().
      {[&] { VESK_CHECK_THROWS(parse(""), std::invalid_argument, vesk::exactly("empty text")); },
       false, ""},
      {[&] {
         line = __LINE__ + 1;
         VESK_ASSERT_THROWS(parse(""), std::invalid_argument, vesk::exactly("empty"));
       },
       true,
       "assertion `throws std::invalid_argument with what() equal to \"empty\"` failed\n"
       "  expr: parse(\"\")\n threw: std::invalid_argument(\"empty text\")"},
      {[&] {
         line = __LINE__ + 1;
         VESK_ASSERT_THROWS_ANY(parse("a"));
       },
       true, "assertion `throws` failed\n  expr: parse(\"a\")\n threw: nothing"},
      {[&] {
         line = __LINE__ + 1;
         VESK_CHECK_NO_THROW(throw 7);
       },
       false, "assertion `does not throw` failed\n  expr: throw 7\n threw: int"},
      // A failed assertion inside the statement is that failure, not something thrown.
      {[&] {
         line = __LINE__ + 1;
         VESK_CHECK_THROWS(VESK_ASSERT(1 == 2), std::exception);
       },
       true, "assertion failed: 1 == 2\n  left: 1\n right: 2"},
  };
  expect_cases(cases, line);
}

TEST(Assertions, ChecksReportEveryFailureInOrderAndGoOn) {
  const TestRun run = run_as_test([] {
    VESK_CHECK_EQ(1, 2);
    VESK_CHECK(false);
  });
  EXPECT_FALSE(run.stopped_by);
  // The record keeps the first failure only, while the report below contains both.
  EXPECT_EQ(run.first_failure,
            "assertion `left == right` failed\n  left: 1\n right: 2\n  expr: 1 == 2");
  const std::size_t first = run.report.find("expr: 1 == 2");
  const std::size_t second = run.report.find("assertion failed: false");
  EXPECT_NE(first, std::string::npos) << run.report;
  EXPECT_NE(second, std::string::npos) << run.report;
  EXPECT_LT(first, second);
}

TEST(Assertions, ASwallowedAssertionStillFailsTheTest) {
  const TestRun run = run_as_test([] {
    try {
      VESK_ASSERT(false);
    } catch (...) {
    }
  });
  // The body caught the exception, so nothing stopped the run. The failure was recorded before the
  // throw and therefore remains.
  EXPECT_FALSE(run.stopped_by);
  EXPECT_EQ(run.first_failure, "assertion failed: false");
}

TEST(Assertions, ContextLinesAreWrittenWhenAReportIsMadeInnermostLast) {
  const TestRun run = run_as_test([] {
    int row = 0;
    const std::string name = "alpha";
    VESK_CONTEXT("file", name);
    {
      VESK_CONTEXT("row", row, 'c');
      // Changed after the context was declared, yet the report shows 3, so the value is read when
      // the report is made and not when the context begins.
      row = 3;
      VESK_CHECK(row < 2);
    }
    VESK_CHECK(false);
  });
  // The context lines are part of the failure message itself, with the string quoted and the
  // character bare.
  EXPECT_EQ(run.first_failure,
            "assertion failed: row < 2\n  left: 3\n right: 2\n"
            "context: file \"alpha\"\ncontext: row 3 c");
  // The inner context ended with its block.
  const std::size_t second = run.report.find("assertion failed: false\ncontext: file \"alpha\"\n");
  EXPECT_NE(second, std::string::npos) << run.report;
  // rfind gives the last mention of the row, which must lie before the second failure.
  EXPECT_LT(run.report.rfind("context: row"), second);
}

TEST(Assertions, SkipRecordsTheReasonAndLeavesTheBody) {
  bool finished = false;
  const TestRun run = run_as_test([&] {
    VESK_SKIP("no accelerator");
    finished = true;
  });
  EXPECT_FALSE(finished);
  // A skip leaves the body early but does not count as being stopped by a failure.
  EXPECT_FALSE(run.stopped_by);
  EXPECT_EQ(run.skip_reason, "no accelerator");
  EXPECT_EQ(run.report, "");
}

TEST(Assertions, OutsideATestACheckStopsLikeAnAssertion) {
  // No test is running here to record the failure, so the check cannot go on and has to throw.
  const auto captured = vesk::testing::capture_failure([] { VESK_CHECK(false); });
  // Ends the test when there is no failure, since the next line reads through it.
  ASSERT_TRUE(captured.failure);
  EXPECT_EQ(captured.failure->message, "assertion failed: false");
  const auto skipped = vesk::testing::capture_failure([] { VESK_SKIP("why"); });
  ASSERT_TRUE(skipped.failure);
  EXPECT_EQ(skipped.failure->message, "a test can only be skipped while it runs: why");
}

TEST(Assertions, ValuesCompareByWhatTheyMean) {
  const char* text = "abc";
  char same[] = "abc";
  EXPECT_TRUE(holds<Op::eq>(text, same));  // by contents, not by address
  EXPECT_TRUE(holds<Op::lt>(text, "abd"));
  EXPECT_FALSE(holds<Op::eq>(-1, 4294967295u));
  EXPECT_FALSE(holds<Op::eq>(std::int64_t{-1}, std::numeric_limits<std::uint64_t>::max()));
  EXPECT_TRUE(holds<Op::lt>(-1, 0u));
  EXPECT_TRUE(holds<Op::gt>(4294967295u, -1));
  EXPECT_TRUE(holds<Op::eq>(std::size_t{3}, 3));
  EXPECT_TRUE(holds<Op::eq>(std::string("a"), "a"));
  EXPECT_FALSE(holds<Op::eq>(0.1 + 0.2, 0.3));
  EXPECT_FALSE(holds<Op::eq>(0.1f, 0.1));
  EXPECT_TRUE(holds<Op::eq>(0.0, -0.0));
  EXPECT_FALSE(holds<Op::eq>(std::nan(""), std::nan("")));
  EXPECT_TRUE(holds<Op::ne>(std::nan(""), std::nan("")));
  const char* other = same;
  EXPECT_FALSE(holds<Op::eq>(text, other));  // two pointers: by address
  EXPECT_TRUE(holds<Op::eq>(other, other));
}

// The condition forms mean what C++ means: pointers by address, mixed
// signs as the usual conversions make them.
TEST(Assertions, ConditionsHoldExactlyAsCppEvaluatesThem) {
  const char* text = "abc";
  char same[] = "abc";
  const char* other = same;
  EXPECT_FALSE(holds_as_written<Op::eq>(text, other));
  EXPECT_TRUE(holds_as_written<Op::ne>(text, same));
  EXPECT_TRUE(holds_as_written<Op::eq>(-1, 4294967295u));
  EXPECT_FALSE(holds_as_written<Op::lt>(-1, 0u));
  EXPECT_TRUE(holds_as_written<Op::eq>(std::string("a"), "a"));
  EXPECT_FALSE(holds_as_written<Op::eq>(0.1 + 0.2, 0.3));
  EXPECT_FALSE(holds_as_written<Op::eq>(std::nan(""), std::nan("")));
  const int minus_one = -1;
  const unsigned all_ones = 4294967295u;
  const TestRun run = run_as_test([&] {
    VESK_CHECK(minus_one == all_ones);
    VESK_CHECK_FALSE(text == other);
  });
  EXPECT_FALSE(run.first_failure) << *run.first_failure;
}

TEST(Assertions, PassingFormsEvaluateEachOperandOnce) {
  int evaluations = 0;
  // Returns 1, 2, 3 and so on, so an operand evaluated twice would upset the comparisons that
  // follow as well as the final count.
  auto next = [&] { return ++evaluations; };
  const TestRun run = run_as_test([&] {
    VESK_ASSERT(next() == 1);
    VESK_ASSERT_EQ(next(), 2);
    VESK_CHECK_NE(next(), 0);
    VESK_CHECK_NEAR(next(), 4, 0);
    // Context values are evaluated only for a report. Nothing fails here, so the count stays at 4.
    VESK_CONTEXT("never read", next());
  });
  EXPECT_FALSE(run.first_failure) << run.report;
  EXPECT_EQ(evaluations, 4);
}

}  // namespace
