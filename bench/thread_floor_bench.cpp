// The floor of running one test on a thread of its own: start a named 2 MiB
// thread, hand a result back through a queue, join the thread; that floor
// with the runner's crash watch on the thread; the runner's own way with one
// thread, where the next thread is started and parked while a test runs; and
// its way with several, where the test's own thread parks the next one.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "rt/crash/crash_report.hpp"
#include "rt/threads/thread.hpp"
#include "test_runner/run/result_queue.hpp"
#include "test_runner/run/test_threads.hpp"

namespace {

void start_name_join_one_thread(benchmark::State& state) {
  auto queue = std::make_shared<vesk::test_runner::ResultQueue>();
  std::size_t id = 0;
  for (auto _ : state) {
    vesk::rt::Thread thread =
        vesk::rt::spawn_or_fail({"many::t00000", vesk::rt::default_stack_size}, [queue, id] {
          queue->push({id, vesk::test_runner::CompletedTest{}});
        });
    auto message = queue->pop();
    thread.join();
    benchmark::DoNotOptimize(message.id);
    ++id;
  }
}
BENCHMARK(start_name_join_one_thread)->Unit(benchmark::kMicrosecond);

// The same with what the runner adds for crash reports: the test's name
// published for the handler, and an alternate signal stack set up and taken
// down on the thread.
void start_name_join_one_watched_thread(benchmark::State& state) {
  vesk::rt::install_crash_report(2);
  auto queue = std::make_shared<vesk::test_runner::ResultQueue>();
  std::size_t id = 0;
  for (auto _ : state) {
    vesk::rt::Thread thread =
        vesk::rt::spawn_or_fail({"many::t00000", vesk::rt::default_stack_size}, [queue, id] {
          {
            const vesk::rt::CrashWatch watch("many::t00000");
            benchmark::ClobberMemory();
          }
          queue->push({id, vesk::test_runner::CompletedTest{}});
        });
    auto message = queue->pop();
    thread.join();
    benchmark::DoNotOptimize(message.id);
    ++id;
  }
}
BENCHMARK(start_name_join_one_watched_thread)->Unit(benchmark::kMicrosecond);

// Per iteration: the previous thread joined, a parked thread handed its
// test, the next one parked while it runs, the result received.
void hand_over_to_a_parked_thread(benchmark::State& state) {
  auto queue = std::make_shared<vesk::test_runner::ResultQueue>();
  vesk::test_runner::TestThreads threads(vesk::rt::default_stack_size);
  std::size_t id = 0;
  for (auto _ : state) {
    threads.join_all();
    threads.start("many::t00000", [queue, id] {
      const vesk::rt::CrashWatch watch("many::t00000");
      queue->push({id, vesk::test_runner::CompletedTest{}});
    });
    threads.park_one_more(1);
    auto message = queue->pop();
    benchmark::DoNotOptimize(message.id);
    ++id;
  }
  threads.join_all();
}
BENCHMARK(hand_over_to_a_parked_thread)->Unit(benchmark::kMicrosecond);

// Per iteration: the test's thread parks the thread of the next test before
// it sends its result, which the loop hands the next test to; the loop
// starts no thread itself.
void hand_over_to_a_thread_the_test_before_parked(benchmark::State& state) {
  auto queue = std::make_shared<vesk::test_runner::ResultQueue>();
  vesk::test_runner::TestThreads threads(vesk::rt::default_stack_size);
  (void)threads.ready_one();
  std::size_t id = 0;
  for (auto _ : state) {
    threads.join_ended();
    vesk::test_runner::SuccessorOrder order = threads.order_successor(1);
    threads.start("many::t00000", [queue, id, successor = order.get()] {
      successor->park();
      const vesk::rt::CrashWatch watch("many::t00000");
      queue->push({id, vesk::test_runner::CompletedTest{}});
    });
    auto message = queue->pop();
    (void)threads.collect(std::move(order));
    benchmark::DoNotOptimize(message.id);
    ++id;
  }
  threads.join_all();
}
BENCHMARK(hand_over_to_a_thread_the_test_before_parked)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
