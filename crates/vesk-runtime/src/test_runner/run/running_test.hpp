// A test handed to its thread, and the times the loop watches it by: its
// long-running notice and its time limit.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "test_runner/model/test_entry.hpp"
#include "test_runner/run/run_loop.hpp"
#include "test_runner/run/test_threads.hpp"

namespace vesk::test_runner {

struct RunningTest {
  using Clock = std::chrono::steady_clock;

  TestEntry entry;
  /// When the long-running notice is due; none after it, or with one thread.
  std::optional<Clock::time_point> deadline;
  /// When the test passes its hard time limit, and the limit.
  std::optional<Clock::time_point> time_limit_at;
  std::chrono::nanoseconds time_limit{};
  /// The thread the test's thread parks for a later test; null if none.
  SuccessorOrder successor;
  /// It runs again with no other test beside it (see RunLoop::set_aside).
  bool alone = false;

  /// `entry`, started at `started`: its own time limit or the run's, cut to
  /// the run's deadline, and with several threads its notice, unless it had
  /// one before a crash restarted the run (`noticed`).
  static RunningTest begun(const TestEntry& entry, const RunLoopConfig& config,
                           Clock::time_point started, bool noticed);

  /// The earlier of the notice and the limit; the clock's end when neither.
  Clock::time_point next_deadline() const;
};

}  // namespace vesk::test_runner
