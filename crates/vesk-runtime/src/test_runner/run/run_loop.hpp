// The run loop: runs the selected tests one after another or several at once,
// and hands every step to the report format.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "test_runner/report/formatter.hpp"
#include "test_runner/report/log_file.hpp"
#include "test_runner/report/output.hpp"
#include "test_runner/run/test_executor.hpp"

namespace vesk::test_runner {

struct RunLoopConfig {
  std::size_t threads = 1;
  bool run_tests = true;  ///< false in benchmark mode without `--test`
  bool fail_fast = false;
  std::size_t stack_size = 0;  ///< 0 takes the runtime's default
  ExecutionSettings execution;
  /// How long a test runs before its long-running notice (several threads only).
  std::chrono::steady_clock::duration long_running_after = std::chrono::seconds(60);
};

/// Where the loop reports; `log` may be null.
struct RunLoopSinks {
  Formatter* formatter;
  OutputWriter* out;
  LogFile* log;
};

enum class RunLoopEnd {
  finished,     ///< every test reported
  failed_fast,  ///< fail-fast stopped the run; tests may still be running
  io_error,     ///< writing the report or the log failed
};

/// Runs `tests`, counting into `state`. The test start, long-running notice
/// and result events happen here; run start and run end belong to the caller.
RunLoopEnd run_tests(const std::vector<TestEntry>& tests, const RunLoopConfig& config,
                     const RunLoopSinks& sinks, RunState& state);

}  // namespace vesk::test_runner
