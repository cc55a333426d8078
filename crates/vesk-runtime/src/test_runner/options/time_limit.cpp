// Seconds as written by hand: digits, at most one point, nothing else.
#include "test_runner/options/time_limit.hpp"

#include <cstdint>

#include "test_runner/options/environment.hpp"

namespace vesk::test_runner {

std::variant<std::optional<std::chrono::nanoseconds>, std::string> parse_time_limit(
    const std::optional<std::string>& seconds) {
  if (!seconds) return std::optional<std::chrono::nanoseconds>();
  // Whole nanoseconds, with digits past the ninth decimal dropped; a year
  // of seconds is plenty for a test and keeps the sum far from overflow.
  constexpr std::int64_t most_seconds = 365LL * 24 * 3600;
  std::int64_t whole = 0;
  std::int64_t fraction = 0;
  std::int64_t scale = 1'000'000'000;
  bool digits = false;
  bool point = false;
  bool valid = !seconds->empty();
  for (const char c : *seconds) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (!point) {
        // Past the limit the value is refused: the digits stop counting, so
        // no number of them can overflow.
        if (whole <= most_seconds) whole = whole * 10 + (c - '0');
        if (whole > most_seconds) valid = false;
      } else if (scale > 1) {
        scale /= 10;
        fraction += (c - '0') * scale;
      }
    } else {
      valid = false;
    }
  }
  const std::int64_t total = valid ? whole * 1'000'000'000 + fraction : 0;
  if (!valid || !digits || total <= 0) {
    std::string message(variable::test_timeout);
    message.append(" is `").append(*seconds).append("`, should be a positive number of seconds");
    return message;
  }
  return std::optional<std::chrono::nanoseconds>(std::chrono::nanoseconds(total));
}

}  // namespace vesk::test_runner
