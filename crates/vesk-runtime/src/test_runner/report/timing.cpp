// Fixed-decimal seconds through std::to_chars, never through a locale.
#include "test_runner/report/timing.hpp"

#include <charconv>

namespace vesk::test_runner {
namespace {

std::string fixed(Duration time, int decimals) {
  char text[64];
  auto [end, ec] =
      std::to_chars(text, text + sizeof text, seconds_of(time), std::chars_format::fixed, decimals);
  return std::string(text, end);
}

}  // namespace

std::string format_seconds_3(Duration time) {
  return fixed(time, 3);
}
std::string format_seconds_2(Duration time) {
  return fixed(time, 2);
}

}  // namespace vesk::test_runner
