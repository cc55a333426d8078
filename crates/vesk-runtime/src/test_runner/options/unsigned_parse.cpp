// Reading unsigned decimal numbers with the runner's three failure reasons.
#include "test_runner/options/unsigned_parse.hpp"

namespace vesk::test_runner {

std::variant<std::uint64_t, UnsignedParseError> parse_unsigned(std::string_view text,
                                                               std::uint64_t max) {
  if (text.empty()) return UnsignedParseError::empty;
  if (text.front() == '+') text.remove_prefix(1);
  // A lone "+" is not empty text, so it reads as a bad digit.
  if (text.empty()) return UnsignedParseError::invalid_digit;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return UnsignedParseError::invalid_digit;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return UnsignedParseError::too_large;
    value = value * 10 + digit;
  }
  return value;
}

std::string_view parse_error_reason(UnsignedParseError error) {
  switch (error) {
    case UnsignedParseError::empty:
      return "cannot parse integer from empty string";
    case UnsignedParseError::invalid_digit:
      return "invalid digit found in string";
    case UnsignedParseError::too_large:
      break;
  }
  return "number too large to fit in target type";
}

}  // namespace vesk::test_runner
