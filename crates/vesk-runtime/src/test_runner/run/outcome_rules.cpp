// The outcome table: expected failure against how the body ended.
#include "test_runner/run/outcome_rules.hpp"

#include <charconv>

namespace vesk::test_runner {
namespace {

// Settles a test's outcome through early returns: first the tests that expect no failure, then a
// failure that never came, then an expectation any failure meets, and last a search for the
// expected substring in the failure's text. The order matters, because `failure` is dereferenced
// only after it is known to hold a value.
Outcome failed_with(std::string message) {
  return {OutcomeKind::failed_with_message, std::move(message)};
}

std::string did_not_fail_message(const TestEntry& entry) {
  std::string message = "test did not panic as expected";
  if (!entry.source_file.empty()) {
    char digits[12];
    message.append(" at ").append(entry.source_file).append(":");
    message.append(digits, std::to_chars(digits, digits + sizeof digits, entry.start_line).ptr);
    message.append(":");
    message.append(digits, std::to_chars(digits, digits + sizeof digits, entry.start_column).ptr);
  }
  return message;
}

}  // namespace

Outcome decide_outcome(const TestEntry& entry, const std::optional<rt::PanicPayload>& failure) {
  const ExpectedFailure& expected = entry.expected_failure;
  if (!expected.expected()) {
    return {failure ? OutcomeKind::failed : OutcomeKind::passed, {}};
  }
  if (!failure) return failed_with(did_not_fail_message(entry));
  if (expected.kind == ExpectedFailure::Kind::any) return {OutcomeKind::passed, {}};

  if (!failure->is_text()) {
    std::string message = "expected panic with string value,\n found non-string value: `";
    message.append(failure->type_name).append("`\n     expected substring: ");
    message.append(quoted(expected.substring));
    return failed_with(std::move(message));
  }
  // The match is case-sensitive and may lie anywhere: "overflow" is found in "add overflow",
  // "Overflow" is not.
  if (failure->message->find(expected.substring) != std::string::npos) {
    return {OutcomeKind::passed, {}};
  }
  std::string message = "panic did not contain expected string\n      panic message: ";
  message.append(quoted(*failure->message)).append("\n expected substring: ");
  message.append(quoted(expected.substring));
  return failed_with(std::move(message));
}

}  // namespace vesk::test_runner
