// A mutex-and-condition queue: one message per test, many senders, one receiver.
#include "test_runner/run/result_queue.hpp"

namespace vesk::test_runner {

void ResultQueue::push(ResultMessage message) {
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }
  ready_.notify_one();
}

ResultMessage ResultQueue::pop() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !messages_.empty(); });
  ResultMessage message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

std::optional<ResultMessage> ResultQueue::pop_until(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_until(lock, deadline, [&] { return !messages_.empty(); })) return std::nullopt;
  ResultMessage message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

}  // namespace vesk::test_runner
