// Fuzzes the shortest-decimal writer on every finite double: no exponent, no
// decimal point for whole values, and the text reads back to the same double
// with no fewer significant digits than std::to_chars needs.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "test_runner/serial/number_format.hpp"

namespace {

std::size_t significant_digits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  const std::size_t last = digits.find_last_not_of('0');
  return last - first + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return 0;
  double value = 0;
  std::memcpy(&value, data, sizeof value);
  if (!std::isfinite(value)) return 0;

  const std::string text = vesk::test_runner::format_seconds_shortest(value);
  if (text.find_first_of("eE") != std::string::npos) std::abort();
  if (value == std::trunc(value) && text.find('.') != std::string::npos) std::abort();
  if (text.find('.') != std::string::npos && text.back() == '0') std::abort();

  double parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || end != text.data() + text.size()) std::abort();
  if (std::memcmp(&parsed, &value, sizeof value) != 0) std::abort();

  char shortest[64];
  const auto written =
      std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
  const std::string scientific(shortest, written.ptr);
  const std::string mantissa = scientific.substr(0, scientific.find('e'));
  if (significant_digits(text) > significant_digits(mantissa)) std::abort();
  return 0;
}
