// Many senders, one receiver. The lock guards only the messages; the receiver
// sleeps on a word of its own, which a sender clears and wakes under the same
// lock that shows it the message, so a wake-up is never lost and a sender
// enters the kernel only for a receiver that is asleep.
#include "test_runner/run/result_queue.hpp"

#include "rt/threads/futex.hpp"
#include "rt/threads/valgrind_request.hpp"

namespace vesk::test_runner {

ResultQueue::ResultQueue() {
  // Atomics the thread checkers would take for plain memory; the messages
  // they guard are handed over under the lock, which the checkers see.
  rt::valgrind::not_a_race(&receiver_sleeping_, sizeof receiver_sleeping_);
  rt::valgrind::not_a_race(&interrupted_, sizeof interrupted_);
}

void ResultQueue::push(ResultMessage message) {
  ResultSlot slot = reserve(message.id);
  push(slot, std::move(message.result));
}

ResultSlot ResultQueue::reserve(std::size_t id) {
  ResultSlot slot;
  slot.node_.emplace_back(ResultMessage{id, {}});
  return slot;
}

void ResultQueue::push(ResultSlot& slot, CompletedTest result) noexcept {
  slot.node_.front().result = std::move(result);
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    messages_.splice(messages_.end(), slot.node_);
    wake = receiver_sleeping_.exchange(0, std::memory_order_relaxed) == 1;
  }
  if (wake) rt::futex_wake_one(receiver_sleeping_);
}

void ResultQueue::interrupt() {
  interrupted_.store(true);
  // No lock here: a receiver that set the word before it looked at the flag
  // finds the word cleared, and its sleep ends or never starts.
  receiver_sleeping_.store(0);
  rt::futex_wake_one(receiver_sleeping_);
}

void ResultQueue::nudge() {
  nudged_.store(true);
  receiver_sleeping_.store(0);
  rt::futex_wake_one(receiver_sleeping_);
}

bool ResultQueue::empty() {
  std::lock_guard lock(mutex_);
  return messages_.empty();
}

ResultMessage ResultQueue::pop() {
  return *pop_until(Clock::time_point::max());
}

std::optional<ResultMessage> ResultQueue::pop_until(Clock::time_point deadline) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (!messages_.empty()) {
        receiver_sleeping_.store(0, std::memory_order_relaxed);
        ResultMessage message = std::move(messages_.front());
        messages_.pop_front();
        return message;
      }
      if (deadline != Clock::time_point::max() && Clock::now() >= deadline) return std::nullopt;
      // Set, then look: an interruption either is seen here or clears the
      // word after this store, so the sleep below ends at once.
      receiver_sleeping_.store(1);
      if (interrupted_.load() || nudged_.exchange(false)) {
        receiver_sleeping_.store(0, std::memory_order_relaxed);
        return std::nullopt;
      }
    }
    rt::futex_wait(receiver_sleeping_, 1, deadline);
  }
}

}  // namespace vesk::test_runner
