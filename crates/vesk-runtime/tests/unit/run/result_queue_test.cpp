// The results' way to the main thread: every message of many senders arrives
// once, and a wait with a deadline ends empty when nothing came.
#include "test_runner/run/result_queue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace vesk::test_runner {
namespace {

TEST(ResultQueue, EveryMessageOfManySendersArrivesOnce) {
  constexpr std::size_t senders = 4;
  constexpr std::size_t each = 250;
  ResultQueue queue;
  std::vector<std::thread> threads;
  for (std::size_t sender = 0; sender < senders; ++sender) {
    threads.emplace_back([&queue, sender] {
      for (std::size_t i = 0; i < each; ++i) queue.push({sender * each + i, CompletedTest{}});
    });
  }
  std::set<std::size_t> received;
  for (std::size_t i = 0; i < senders * each; ++i) {
    // Alternately without and with a deadline, which is far off.
    const ResultMessage message =
        i % 2 == 0 ? queue.pop()
                   : *queue.pop_until(ResultQueue::Clock::now() + std::chrono::minutes(5));
    EXPECT_TRUE(received.insert(message.id).second) << message.id;
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(received.size(), senders * each);
  EXPECT_TRUE(queue.empty());
}

TEST(ResultQueue, AWaitWithADeadlineEndsEmptyWhenNothingCame) {
  ResultQueue queue;
  EXPECT_FALSE(queue.pop_until(ResultQueue::Clock::now() + std::chrono::milliseconds(5)));
  EXPECT_FALSE(queue.pop_until(ResultQueue::Clock::now() - std::chrono::seconds(1)));
  queue.push({7, CompletedTest{}});
  EXPECT_FALSE(queue.empty());
  const auto message = queue.pop_until(ResultQueue::Clock::now() - std::chrono::seconds(1));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->id, 7u);
}

}  // namespace
}  // namespace vesk::test_runner
