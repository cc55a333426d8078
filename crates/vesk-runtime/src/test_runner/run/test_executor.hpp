// Running one test body where the caller stands: capture, timing, outcome.
#pragma once

#include <cstddef>
#include <optional>

#include "test_runner/model/outcome.hpp"
#include "test_runner/options/run_options.hpp"

namespace vesk::test_runner {

struct ExecutionSettings {
  bool capture = true;
  std::optional<TimingOptions> timing;
  /// Measure every test's time for a report file, whether or not timing is on.
  bool measure_time = false;
};

/// Runs `entry`'s body on the calling thread with a fresh capture buffer
/// (unless capture is off), measures it while timing is on, and decides the
/// outcome there. `position`, the test's place in the run, names the test to
/// a crash continuation.
CompletedTest execute_test(const TestEntry& entry, const ExecutionSettings& settings,
                           std::size_t position = 0);

/// The result of a test that is not run.
CompletedTest ignored_result(const TestEntry& entry);

}  // namespace vesk::test_runner
