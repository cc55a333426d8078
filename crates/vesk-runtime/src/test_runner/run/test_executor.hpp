// Running one test body where the caller stands: capture, timing, outcome.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "test_runner/model/outcome.hpp"
#include "test_runner/options/run_options.hpp"

namespace vesk::test_runner {

struct ExecutionSettings {
  bool capture = true;
  std::optional<TimingOptions> timing;
  /// Measure every test's time for a report file, whether or not timing is on.
  bool measure_time = false;
  /// Capture at descriptors 1 and 2 rather than per thread: the test runs
  /// with no other beside it.
  bool at_descriptors = false;
  /// The set-up of the test runs out of memory, as it can under a limit of
  /// address space: for the project's own tests of what then happens.
  bool setup_runs_out_of_memory = false;
  /// Keep what a passing test printed in its result (--show-output); without
  /// it no report shows it, and it is never copied out of the capture.
  bool keep_passing_output = true;
};

/// Runs `entry`'s body on the calling thread with a fresh capture buffer
/// (unless capture is off), measures it while timing is on, decides the
/// outcome there and hands the result to `deliver`. A body that ends the
/// thread instead of returning (pthread_exit, cancellation) fails: `deliver`
/// gets a result that says so, with what the test printed, and the thread's
/// end goes on. `position`, the test's place in the run, names the test to a
/// crash continuation. An exception of the runner's own (out of memory while
/// it sets the test up or gathers its result) leaves this without a call to
/// `deliver`: the caller reports the test.
void execute_test(const TestEntry& entry, const ExecutionSettings& settings,
                  const std::function<void(CompletedTest)>& deliver, std::size_t position = 0);

/// As above, returning the result, for a body that returns.
CompletedTest execute_test(const TestEntry& entry, const ExecutionSettings& settings,
                           std::size_t position = 0);

/// The result of a test that is not run.
CompletedTest ignored_result(const TestEntry& entry);

}  // namespace vesk::test_runner
