// The outcome table: expected failure against how the body ended.
#include <gtest/gtest.h>

#include "test_runner/run/outcome_rules.hpp"

namespace {

using namespace vesk::test_runner;
using vesk::rt::PanicPayload;

// The line and column are set even when the source is empty, so whether a location is shown must
// depend on the file name alone.
TestEntry expecting(ExpectedFailure expected, std::string_view source = "src/x.cpp") {
  TestEntry entry;
  entry.name = "t";
  entry.expected_failure = expected;
  entry.source_file = source;
  entry.start_line = 7;
  entry.start_column = 12;
  return entry;
}

// The failure is empty when the body ended without a panic. The message is the outcome's own text,
// empty for kinds that carry none.
struct Row {
  ExpectedFailure expected;
  std::optional<PanicPayload> failure;
  OutcomeKind kind;
  std::string message;
};

TEST(OutcomeRules, EveryRowOfTheTable) {
  const PanicPayload boom{"boom", "text"};
  const PanicPayload quoted_text{"say \"hi\"\tnow", "text"};
  // A panic with a value that is not text has no message, only the name of its type, which the
  // last row's report quotes.
  const PanicPayload value{std::nullopt, "int"};
  // Expecting any failure accepts even the int value, while an expected substring needs text to
  // search. "oo" lies in "boom" and passes. "needle" is not in the quoted text, so the report
  // shows that text escaped. With no failure expected, a panic is a plain failure without a
  // message.
  const std::vector<Row> rows = {
      {ExpectedFailure::none(), std::nullopt, OutcomeKind::passed, ""},
      {ExpectedFailure::none(), boom, OutcomeKind::failed, ""},
      {ExpectedFailure::any(), boom, OutcomeKind::passed, ""},
      {ExpectedFailure::any(), value, OutcomeKind::passed, ""},
      {ExpectedFailure::any(), std::nullopt, OutcomeKind::failed_with_message,
       "test did not panic as expected at src/x.cpp:7:12"},
      {ExpectedFailure::containing("oo"), std::nullopt, OutcomeKind::failed_with_message,
       "test did not panic as expected at src/x.cpp:7:12"},
      {ExpectedFailure::containing("oo"), boom, OutcomeKind::passed, ""},
      {ExpectedFailure::containing("needle"), quoted_text, OutcomeKind::failed_with_message,
       "panic did not contain expected string\n"
       "      panic message: \"say \\\"hi\\\"\\tnow\"\n"
       " expected substring: \"needle\""},
      {ExpectedFailure::containing("needle"), value, OutcomeKind::failed_with_message,
       "expected panic with string value,\n"
       " found non-string value: `int`\n"
       "     expected substring: \"needle\""},
  };
  for (const Row& row : rows) {
    const Outcome outcome = decide_outcome(expecting(row.expected), row.failure);
    EXPECT_EQ(outcome.kind, row.kind) << row.message;
    EXPECT_EQ(outcome.message, row.message);
  }
}

TEST(OutcomeRules, NoLocationWithoutASourceFile) {
  const Outcome outcome = decide_outcome(expecting(ExpectedFailure::any(), ""), std::nullopt);
  EXPECT_EQ(outcome.message, "test did not panic as expected");
}

TEST(OutcomeRules, TerminationStatusText) {
  // Status 0 gives no text at all, which is distinct from an empty text. Any other status tested
  // here is named in the message.
  EXPECT_EQ(termination_status(0), std::nullopt);
  EXPECT_EQ(termination_status(3),
            "the test returned a termination value with a non-zero status code (3) which "
            "indicates a failure");
}

}  // namespace
