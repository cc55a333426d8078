// The times of a test from its own limit, the run's limit and the run's deadline.
#include "test_runner/run/running_test.hpp"

#include <algorithm>

namespace vesk::test_runner {

RunningTest RunningTest::begun(const TestEntry& entry, const RunLoopConfig& config,
                               Clock::time_point started, bool noticed) {
  RunningTest running{entry, std::nullopt, std::nullopt, {}, nullptr};
  if (config.threads > 1 && !noticed) running.deadline = started + config.long_running_after;
  if (entry.timeout_ns != 0) {
    running.time_limit = std::chrono::nanoseconds(entry.timeout_ns);
  } else if (config.time_limit) {
    running.time_limit = *config.time_limit;
  }
  if (running.time_limit.count() > 0) {
    running.time_limit_at =
        started + std::chrono::duration_cast<Clock::duration>(running.time_limit);
  }
  // The run's deadline ends it too, as if that were its limit.
  if (config.run_deadline &&
      (!running.time_limit_at || *config.run_deadline < *running.time_limit_at)) {
    running.time_limit_at = *config.run_deadline;
    running.time_limit =
        std::chrono::duration_cast<std::chrono::nanoseconds>(*config.run_deadline - started);
  }
  return running;
}

RunningTest::Clock::time_point RunningTest::next_deadline() const {
  Clock::time_point earliest = Clock::time_point::max();
  if (deadline) earliest = std::min(earliest, *deadline);
  if (time_limit_at) earliest = std::min(earliest, *time_limit_at);
  return earliest;
}

}  // namespace vesk::test_runner
