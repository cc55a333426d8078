// Turning a body's status code into its result.
#include "test_runner/model/test_entry.hpp"

#include <charconv>

namespace vesk::test_runner {

TestStatus termination_status(int code) {
  if (code == 0) return std::nullopt;
  char digits[12];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, code);
  std::string text = "the test returned a termination value with a non-zero status code (";
  text.append(digits, end).append(") which indicates a failure");
  return text;
}

}  // namespace vesk::test_runner
