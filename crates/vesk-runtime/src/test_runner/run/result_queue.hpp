// The queue that carries results from test threads to the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>

#include "test_runner/model/outcome.hpp"

namespace vesk::test_runner {

struct ResultMessage {
  std::size_t id;  ///< which running test sent it
  CompletedTest result;
};

/// Room for one message, made before its test starts: sending the result
/// then needs no memory, so a test's thread that runs short of it still
/// delivers one.
class ResultSlot {
 public:
  ResultSlot() = default;
  /// Whether the room is still there (not yet used for a message).
  bool reserved() const { return !node_.empty(); }

 private:
  friend class ResultQueue;
  std::list<ResultMessage> node_;  ///< one message, linked into the queue as it is
};

class ResultQueue {
 public:
  using Clock = std::chrono::steady_clock;

  ResultQueue();

  void push(ResultMessage message);
  /// Room for the message of the running test `id`.
  static ResultSlot reserve(std::size_t id);
  /// Sends `result` in the room `slot` holds, which is used up; allocates
  /// nothing.
  void push(ResultSlot& slot, CompletedTest result) noexcept;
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
  std::list<ResultMessage> messages_;
  /// 1 while the receiver sleeps for a message (set and cleared under the
  /// lock), so a sender wakes it only then.
  std::atomic<std::uint32_t> receiver_sleeping_{0};
  std::atomic<bool> interrupted_{false};
  std::atomic<bool> nudged_{false};
};

}  // namespace vesk::test_runner
