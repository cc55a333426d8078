// The run loop: runs the selected tests one after another or several at once,
// and hands every step to the report format.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "test_runner/reruns/rerun_plan.hpp"
#include "test_runner/run/result_report.hpp"
#include "test_runner/run/test_executor.hpp"

namespace vesk::test_runner {

/// How far a test got before a crash ended the process that ran it.
enum class TestProgress : std::uint8_t {
  pending,    ///< not started
  announced,  ///< its start was reported; it runs again without a second start
  noticed,    ///< its long-running notice was reported too: it gets no second one
  reported,   ///< its result was reported; it does not run again
};

struct RunLoopConfig {
  std::size_t threads = 1;
  bool run_tests = true;  ///< false in benchmark mode without `--test`
  bool fail_fast = false;
  std::size_t stack_size = 0;  ///< 0 takes the runtime's default
  ExecutionSettings execution;
  /// How long a test runs before its long-running notice (several threads only).
  std::chrono::steady_clock::duration long_running_after = std::chrono::seconds(60);
  /// The hard time limit of a test that sets none of its own; none: no limit.
  std::optional<std::chrono::nanoseconds> time_limit;
  /// When the whole run must be over: tests still running then are ended as
  /// at their time limit, and no test starts after it.
  std::optional<std::chrono::steady_clock::time_point> run_deadline;
  /// Whether a stop signal ends the run with the tests still running reported.
  bool watch_stop_signals = false;
  /// A run carried on after a crash: each test's progress, by run position.
  const std::vector<TestProgress>* earlier = nullptr;
  /// Tests that may run more than once: the loop starts the plan's runs,
  /// and reports a test when the plan decides its result. Null: each test
  /// runs once, as its place in `tests` says.
  RerunPlan* reruns = nullptr;
};

enum class RunLoopEnd {
  finished,     ///< every test reported
  failed_fast,  ///< fail-fast stopped the run; tests may still be running
  io_error,     ///< writing the report or the log failed
  stopped,      ///< a stop signal came; the tests running were reported
};

/// Runs `tests`, counting into `state`. The test start, long-running notice
/// and result events happen here; run start and run end belong to the caller.
RunLoopEnd run_tests(std::span<const TestEntry> tests, const RunLoopConfig& config,
                     const RunLoopSinks& sinks, RunState& state);

}  // namespace vesk::test_runner
