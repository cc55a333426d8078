// Threads ordered from a test's own thread: the loop asks for no more than it
// wants, the thread parked by a test runs the next one, and an order let go of
// before or after its thread parked it is deleted once (a leak or a use after
// free shows under the address sanitizer).
#include "test_runner/run/test_threads.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>
#include <string>

#include "test_runner/run/result_queue.hpp"

namespace vesk::test_runner {
namespace {

std::string current_thread_name() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(TestThreads, AThreadParkedByATestRunsTheNextTestAndOrdersAreCounted) {
  auto queue = std::make_shared<ResultQueue>();
  TestThreads threads(0);
  ASSERT_EQ(threads.ready_one(), 0);

  // One wanted, none left parked once the first test takes the one there.
  SuccessorOrder order = threads.order_successor(1);
  ASSERT_NE(order, nullptr);
  ASSERT_EQ(threads.start("suite::first",
                          [queue, successor = order.get()] {
                            successor->park();
                            queue->push({0, CompletedTest{}});
                          }),
            0);
  // The ordered thread counts as parked: nothing more is wanted.
  EXPECT_EQ(threads.order_successor(1), nullptr);
  EXPECT_EQ(queue->pop().id, 0u);
  EXPECT_FALSE(threads.collect(std::move(order)));
  EXPECT_FALSE(threads.park_one_more(1));

  std::string name;
  ASSERT_EQ(threads.start("suite::second",
                          [queue, &name] {
                            name = current_thread_name();
                            queue->push({1, CompletedTest{}});
                          }),
            0);
  EXPECT_EQ(queue->pop().id, 1u);
  threads.join_all();
  EXPECT_EQ(name, "suite::second");
  EXPECT_FALSE(threads.refused());
}

TEST(TestThreads, AnOrderLetGoOfIsDeletedOnceWheneverItsThreadParksIt) {
  for (const bool collected : {true, false}) {
    for (const bool parked_first : {true, false}) {
      SCOPED_TRACE(std::string(collected ? "collected" : "dropped") +
                   (parked_first ? " after the park" : " before the park"));
      TestThreads threads(0);
      SuccessorOrder order = threads.order_successor(1);
      ASSERT_NE(order, nullptr);
      ParkedSuccessor* const given = order.get();
      if (parked_first) given->park();
      // Before the park: as for a test ended at its time limit, or a run that
      // stopped, before its thread got as far.
      if (collected) {
        EXPECT_FALSE(threads.collect(std::move(order)));
        // Only a parked one joins the others.
        EXPECT_EQ(threads.park_one_more(1), !parked_first);
      } else {
        order.reset();
      }
      if (!parked_first) given->park();
    }
  }
}

TEST(TestThreads, ACollectedOrCancelledOrderIsNoLongerCounted) {
  TestThreads threads(0);
  SuccessorOrder order = threads.order_successor(1);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(threads.order_successor(1), nullptr);
  threads.cancel(std::move(order));

  order = threads.order_successor(1);
  ASSERT_NE(order, nullptr);
  order->park();
  EXPECT_FALSE(threads.collect(std::move(order)));
  // One parked now, which the next start takes: one more may be ordered.
  order = threads.order_successor(1);
  ASSERT_NE(order, nullptr);
  threads.cancel(std::move(order));
}

}  // namespace
}  // namespace vesk::test_runner
