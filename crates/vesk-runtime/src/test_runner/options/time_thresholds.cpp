// Reading the per-kind warn and critical times from the threshold variables.
#include "test_runner/options/time_thresholds.hpp"

#include <chrono>
#include <cstdint>
#include <variant>

#include "rt/failures/panic.hpp"
#include "test_runner/options/unsigned_parse.hpp"
#include "test_runner/serial/utf8.hpp"

namespace vesk::test_runner {
namespace {

// Turns the threshold variables into warn and critical limits per test kind. read_timing_options()
// starts from the built-in limits of TimingOptions and passes each pair as the default for its
// variable; read_time_threshold() splits the text at the comma, has each half parsed here, and
// converts both with to_duration(). Malformed text ends in rt::panic() instead of an error value,
// so just the first bad variable is reported.
std::uint64_t read_milliseconds(std::string_view variable_name, std::string_view part) {
  const auto parsed = parse_unsigned(part);
  // Blanks are not trimmed: "500, 2000" fails on the space before the second number.
  if (const auto* value = std::get_if<std::uint64_t>(&parsed)) return *value;
  std::string message = "Duration value in variable ";
  message.append(variable_name).append(" is expected to be a number, but got ").append(part);
  // No return follows, so this relies on rt::panic() not coming back.
  rt::panic(message);
}

// Any 64-bit count of milliseconds is accepted, but nanoseconds held in 64
// bits end after about 292 years; longer limits are kept at that end rather
// than wrapped into negative ones.
std::chrono::nanoseconds to_duration(std::uint64_t milliseconds) {
  constexpr auto max_nanos = std::chrono::nanoseconds::max().count();
  constexpr auto max_millis = static_cast<std::uint64_t>(max_nanos / 1'000'000);
  // The test must precede the conversion, which multiplies by 1000000; the largest count that fits
  // is 9223372036854 milliseconds.
  if (milliseconds > max_millis) return std::chrono::nanoseconds::max();
  return std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds));
}

}  // namespace

TimeThreshold read_time_threshold(std::string_view variable_name,
                                  const std::optional<std::string>& value, TimeThreshold defaults) {
  if (!value || !is_valid_utf8(*value)) return defaults;
  const std::string_view text = *value;
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    std::string message = "Duration variable ";
    message.append(variable_name)
        .append(" expected to have 2 numbers separated by comma, but got ")
        .append(text);
    rt::panic(message);
  }
  // Only the first comma splits, so "1,2,3" leaves "2,3" as the critical part, which is refused as
  // a number.
  const std::uint64_t warn = read_milliseconds(variable_name, text.substr(0, comma));
  const std::uint64_t critical = read_milliseconds(variable_name, text.substr(comma + 1));
  // Equal times are allowed. The raw milliseconds are compared, before to_duration() can cap both
  // to the same value.
  if (warn > critical) {
    rt::panic("Test execution warn time should be less or equal to the critical time");
  }
  return {to_duration(warn), to_duration(critical)};
}

TimingOptions read_timing_options(const Environment& environment, bool enforce) {
  TimingOptions timing;
  timing.unit = read_time_threshold(variable::time_unit, environment.time_unit, timing.unit);
  timing.integration = read_time_threshold(variable::time_integration, environment.time_integration,
                                           timing.integration);
  timing.documentation =
      read_time_threshold(variable::time_doctest, environment.time_doctest, timing.documentation);
  timing.enforce = enforce;
  return timing;
}

}  // namespace vesk::test_runner
