// Reading unsigned decimal numbers as the runner's options and variables write them.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <variant>

namespace vesk::test_runner {

/// Why a text is not a number, in the order a left-to-right reader finds out.
enum class UnsignedParseError : std::uint8_t { empty, invalid_digit, too_large };

/// Reads decimal digits with one optional leading "+", up to `max`. The text
/// is read from the left and the first problem met is the one returned, so
/// "99999999999999999999x" is too large and "x9" has an invalid digit.
std::variant<std::uint64_t, UnsignedParseError> parse_unsigned(
    std::string_view text, std::uint64_t max = std::numeric_limits<std::uint64_t>::max());

/// The reason shown to users: "cannot parse integer from empty string",
/// "invalid digit found in string" or "number too large to fit in target type".
std::string_view parse_error_reason(UnsignedParseError error);

}  // namespace vesk::test_runner
