// Tests of reading unsigned decimal numbers and the reasons given for bad ones.
#include "test_runner/options/unsigned_parse.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vesk::test_runner {
namespace {

// Checks parse_unsigned, which gives either the number or the reason for refusing the text, and
// parse_error_reason, which turns that reason into a fixed sentence. Each table row pairs a text
// and a maximum with an expected variant, so numbers and errors are compared in the same way.
TEST(UnsignedParse, ReadsDigitsUpToTheLimit) {
  struct Case {
    std::string text;
    std::uint64_t max;
    std::variant<std::uint64_t, UnsignedParseError> expected;
  };
  constexpr std::uint64_t u64_max = 18446744073709551615u;
  // The maximum is inclusive: with 255, the text 255 passes and 256 does not. One leading plus is
  // allowed, but a plus alone is an invalid digit, not an empty text. When a text has two faults,
  // the first one met from the left decides: the nines pass the limit before the x is reached,
  // while a leading x is refused at once.
  const std::vector<Case> cases = {
      {"0", u64_max, 0u},
      {"+7", u64_max, 7u},
      {"007", u64_max, 7u},
      {"18446744073709551615", u64_max, u64_max},
      {"18446744073709551616", u64_max, UnsignedParseError::too_large},
      {"255", 255, 255u},
      {"256", 255, UnsignedParseError::too_large},
      {"2550", 255, UnsignedParseError::too_large},
      {"", u64_max, UnsignedParseError::empty},
      {"+", u64_max, UnsignedParseError::invalid_digit},
      {"-0", u64_max, UnsignedParseError::invalid_digit},
      {"++1", u64_max, UnsignedParseError::invalid_digit},
      {"1 ", u64_max, UnsignedParseError::invalid_digit},
      {"\xD9\xA1", u64_max, UnsignedParseError::invalid_digit},
      {"99999999999999999999x", u64_max, UnsignedParseError::too_large},
      {"x99999999999999999999", u64_max, UnsignedParseError::invalid_digit},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(parse_unsigned(test.text, test.max), test.expected);
  }
}

TEST(UnsignedParse, ReasonsAreTheFixedTexts) {
  EXPECT_EQ(parse_error_reason(UnsignedParseError::empty),
            "cannot parse integer from empty string");
  EXPECT_EQ(parse_error_reason(UnsignedParseError::invalid_digit), "invalid digit found in string");
  EXPECT_EQ(parse_error_reason(UnsignedParseError::too_large),
            "number too large to fit in target type");
}

}  // namespace
}  // namespace vesk::test_runner
