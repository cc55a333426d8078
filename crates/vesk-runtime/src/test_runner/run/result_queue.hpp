// The queue that carries results from test threads to the main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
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

  void push(ResultMessage message);
  /// Waits for the next message.
  ResultMessage pop();
  /// Waits for the next message until `deadline`; empty when it passed first.
  std::optional<ResultMessage> pop_until(Clock::time_point deadline);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ResultMessage> messages_;
};

}  // namespace vesk::test_runner
