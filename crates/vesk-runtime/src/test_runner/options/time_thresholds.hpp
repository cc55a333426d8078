// Reading the per-kind warn and critical times from the threshold variables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "test_runner/options/environment.hpp"
#include "test_runner/options/run_options.hpp"

namespace vesk::test_runner {

/// The limits one threshold variable gives: `defaults` when `value` is unset
/// or not UTF-8, else the "WARN,CRITICAL" milliseconds it holds. A malformed
/// value stops with a failure report naming `variable_name`.
TimeThreshold read_time_threshold(std::string_view variable_name,
                                  const std::optional<std::string>& value, TimeThreshold defaults);

/// The timing options: the unit, integration and documentation variables, read
/// in that order, and the enforce flag of `--ensure-time`.
TimingOptions read_timing_options(const Environment& environment, bool enforce);

}  // namespace vesk::test_runner
