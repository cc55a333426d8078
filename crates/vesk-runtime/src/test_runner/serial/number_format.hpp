// Numbers as the machine-readable formats write them: plain decimal, never
// through a locale and never in exponent form.
#pragma once

#include <cstdint>
#include <string>

namespace vesk::test_runner {

/// Appends `value` in decimal.
void append_decimal(std::string& out, std::uint64_t value);

/// Appends the shortest decimal that reads back to `value`, without exponent
/// and without a decimal point when the value is whole ("0", "1.5",
/// "0.0000001", "1000000000000000000000"). Non-finite values, which no
/// duration produces, are written as "inf" or "nan".
void append_seconds_shortest(std::string& out, double value);

/// `append_seconds_shortest` into a new string.
std::string format_seconds_shortest(double value);

}  // namespace vesk::test_runner
