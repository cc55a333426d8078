// Shortest round-trip seconds and plain decimal counts.
#include "test_runner/serial/number_format.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "test_runner/model/outcome.hpp"

namespace vesk::test_runner {
namespace {

// Checks that seconds are written as the shortest decimal that reads back to the same double,
// without an exponent, and that counts are written as plain digits. Fixed examples pin the exact
// text, and a parse of the output proves the round trip at the limits of double.
TEST(SecondsShortest, WritesPlainDecimals) {
  // Shortest is not exact: the double nearest 1e23 is 99999999999999991611392, yet a 1 and 23
  // zeros identify it. The sum 0.1 + 0.2 needs 17 digits to differ from 0.3.
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0.0, "0"},
      {1.0, "1"},
      {1.5, "1.5"},
      {0.012, "0.012"},
      {120.0, "120"},
      {123456.789, "123456.789"},
      {1e-7, "0.0000001"},
      {1.25e-5, "0.0000125"},
      {1e21, "1000000000000000000000"},
      {1e23, "100000000000000000000000"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_seconds_shortest(c.value), c.expected) << "value: " << c.value;
  }
  // The smallest subnormal: 323 zeros after the point, then its one digit.
  EXPECT_EQ(format_seconds_shortest(5e-324), "0." + std::string(323, '0') + "5");
}

TEST(SecondsShortest, ReadsBackToTheSameDouble) {
  // The day plus one nanosecond is computed in 64 bits, since 86400 times 1,000,000,000 does not
  // fit a 32-bit int.
  const double values[] = {0.1 + 0.2,
                           1.0 / 3.0,
                           seconds_of(Duration(123456789)),
                           seconds_of(Duration(std::int64_t{86400} * 1'000'000'000 + 1)),
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min()};
  for (double value : values) {
    const std::string text = format_seconds_shortest(value);
    // from_chars would accept an exponent, so its absence is checked separately.
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    double parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    EXPECT_EQ(ec, std::errc()) << text;
    // Parsing stops at the first character that does not fit, so the end pointer shows that the
    // whole text was read.
    EXPECT_EQ(end, text.data() + text.size()) << text;
    EXPECT_EQ(parsed, value) << text;
  }
}

TEST(SecondsShortest, AppendsAfterExistingText) {
  std::string out = "time=";
  append_seconds_shortest(out, 0.25);
  EXPECT_EQ(out, "time=0.25");
}

TEST(Decimal, WritesUnsignedValues) {
  std::string out;
  append_decimal(out, 0);
  out.push_back(' ');
  append_decimal(out, 87);
  out.push_back(' ');
  // The largest 64-bit value would turn negative if it passed through a signed type.
  append_decimal(out, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(out, "0 87 18446744073709551615");
}

}  // namespace
}  // namespace vesk::test_runner
