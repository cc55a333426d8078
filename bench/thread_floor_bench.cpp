// The floor of running one test on a thread of its own: start a named 2 MiB
// thread, hand a result back through a queue, join the thread; and that floor
// with the runner's crash watch on the thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "rt/crash_report.hpp"
#include "rt/thread.hpp"
#include "test_runner/run/result_queue.hpp"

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

}  // namespace

BENCHMARK_MAIN();
