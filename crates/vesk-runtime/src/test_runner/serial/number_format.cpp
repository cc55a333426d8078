// Shortest round-trip decimals: the digits come from std::to_chars in
// scientific form, and the exponent is expanded into zeros and a point here.
#include "test_runner/serial/number_format.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace vesk::test_runner {

void append_decimal(std::string& out, std::uint64_t value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

void append_seconds_shortest(std::string& out, double value) {
  // "-d.ddddde+XXX" at most: 1 + 17 digits + point + "e+" + 3 digits.
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  const std::string_view scientific(text, static_cast<std::size_t>(end - text));
  if (!std::isfinite(value)) {
    out.append(scientific);
    return;
  }

  std::size_t at = 0;
  if (scientific[at] == '-') {
    out.push_back('-');
    ++at;
  }
  const std::size_t exponent_mark = scientific.find('e', at);
  std::string digits;
  for (char c : scientific.substr(at, exponent_mark - at)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  const std::string_view exponent_text = scientific.substr(exponent_mark + 1);
  const char* exponent_begin = exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0);
  std::from_chars(exponent_begin, exponent_text.data() + exponent_text.size(), exponent);

  // Number of digits that stand before the decimal point.
  const long whole_digits = static_cast<long>(exponent) + 1;
  const long digit_count = static_cast<long>(digits.size());
  if (whole_digits <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-whole_digits), '0');
    out.append(digits);
  } else if (whole_digits >= digit_count) {
    out.append(digits);
    out.append(static_cast<std::size_t>(whole_digits - digit_count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(whole_digits));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(whole_digits));
  }
}

std::string format_seconds_shortest(double value) {
  std::string text;
  append_seconds_shortest(text, value);
  return text;
}

}  // namespace vesk::test_runner
