// The time-limit note, written as the user wrote the limit.
#include "test_runner/run/time_limit_note.hpp"

#include <charconv>
#include <cstdint>

namespace vesk::test_runner {

// Renders a duration as plain decimal seconds, counting a negative one as zero, and builds the
// note for an overrunning test from that text with the backtrace after it.
std::string seconds_text(std::chrono::nanoseconds time) {
  const auto count = static_cast<std::uint64_t>(time.count() < 0 ? 0 : time.count());
  char digits[32];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, count / 1'000'000'000);
  std::string text(digits, end);
  std::uint64_t fraction = count % 1'000'000'000;
  if (fraction != 0) {
    char decimals[10] = "000000000";
    // Filling from the right keeps leading zeros: 1,050,000,000 ns leaves 50,000,000, written
    // "050000000" and trimmed to "05", so "1.05". The fraction is not zero, so trimming stops at a
    // digit.
    for (int i = 8; i >= 0; --i, fraction /= 10)
      decimals[i] = static_cast<char>('0' + fraction % 10);
    std::string_view shown(decimals, 9);
    while (shown.back() == '0') shown.remove_suffix(1);
    text.append(".").append(shown);
  }
  return text;
}

std::string time_limit_note(std::chrono::nanoseconds limit, std::string_view backtrace) {
  std::string note = "note: test did not finish within ";
  note.append(seconds_text(limit)).append(" s\n").append(backtrace);
  return note;
}

}  // namespace vesk::test_runner
