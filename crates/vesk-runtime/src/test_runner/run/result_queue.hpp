// The queue that carries results from test threads to the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "test_runner/model/outcome.hpp"

namespace vesk::test_runner {

struct ResultMessage {
  std::size_t id;  ///< which running test sent it
  CompletedTest result;
};

class ResultQueue {
 public:
  using Clock = std::chrono::steady_clock;

  ResultQueue();

  void push(ResultMessage message);
  /// Whether no message waits.
  bool empty();
  /// Waits for the next message.
  ResultMessage pop();
  /// Waits for the next message until `deadline`; empty when it passed
  /// first, or once `interrupt` was called.
  std::optional<ResultMessage> pop_until(Clock::time_point deadline);
  /// Makes the receiver's waits end from now on. Async-signal-safe.
  void interrupt();
  /// Ends the receiver's wait once (the one under way, else the next).
  void nudge();

 private:
  std::mutex mutex_;
  std::deque<ResultMessage> messages_;
  /// 1 while the receiver sleeps for a message (set and cleared under the
  /// lock), so a sender wakes it only then.
  std::atomic<std::uint32_t> receiver_sleeping_{0};
  std::atomic<bool> interrupted_{false};
  std::atomic<bool> nudged_{false};
};

}  // namespace vesk::test_runner
