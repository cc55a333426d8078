// Judging and showing test execution times.
#pragma once

#include <string>

#include "test_runner/model/outcome.hpp"
#include "test_runner/options/run_options.hpp"

namespace vesk::test_runner {

enum class TimeLevel : std::uint8_t { normal, warn, critical };

/// Where a time stands against its limits: at or above is reached.
inline TimeLevel classify_time(Duration time, const TimeThreshold& threshold) {
  if (time >= threshold.critical) return TimeLevel::critical;
  if (time >= threshold.warn) return TimeLevel::warn;
  return TimeLevel::normal;
}

/// Under `--ensure-time`, a passed test at or above its critical time fails.
inline Outcome judge_time(Outcome outcome, Duration time, const TimingOptions& timing,
                          TestKind kind) {
  if (timing.enforce && outcome.kind == OutcomeKind::passed &&
      time >= timing.for_kind(kind).critical) {
    outcome.kind = OutcomeKind::time_failed;
  }
  return outcome;
}

/// The seconds of `time` rounded to three decimals, as in " <0.004s>".
std::string format_seconds_3(Duration time);

/// " <S.SSSs>"
inline std::string time_suffix(Duration time) {
  return " <" + format_seconds_3(time) + "s>";
}

/// Seconds with exactly two decimals, for the run's duration.
std::string format_seconds_2(Duration time);

}  // namespace vesk::test_runner
