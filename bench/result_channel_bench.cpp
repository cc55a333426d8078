// The two ways a run can keep its results beyond a crash, per result: the
// journal (a copy into memory, no system call), and what a supervisor
// process would pay instead (the result written to a pipe and read back on
// the other side, here by a reader thread, with its wake-up).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "test_runner/continuation/journal.hpp"

namespace {

using vesk::test_runner::CompletedTest;
using vesk::test_runner::Journal;
using vesk::test_runner::Outcome;
using vesk::test_runner::TestEntry;

TestEntry many_entry() {
  TestEntry entry;
  entry.name = "many::t00000";
  return entry;
}

void journal_one_result(benchmark::State& state) {
  std::unique_ptr<Journal> journal = Journal::create();
  const CompletedTest result{many_entry(), Outcome{}, std::nullopt, {}};
  std::size_t position = 0;
  for (auto _ : state) {
    journal->started(position, 0);
    journal->finished(position, result);
    ++position;
    // Stay far from the end of the journal; a fresh one costs outside the timing.
    if (position == 1'000'000) {
      state.PauseTiming();
      journal = Journal::create();
      position = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(journal_one_result);

// The same bytes the journal keeps for a result (its fixed part and the
// name), through a pipe to a reader that waits for each.
void pipe_one_result(benchmark::State& state) {
  int ends[2];
  if (::pipe(ends) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  constexpr std::size_t message_size = 96;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[message_size];
    while (!done.load()) {
      if (::read(ends[0], buffer, sizeof buffer) <= 0) break;
    }
  });
  char message[message_size] = "many::t00000";
  for (auto _ : state) {
    if (::write(ends[1], message, sizeof message) != static_cast<ssize_t>(sizeof message)) {
      state.SkipWithError("short write");
      break;
    }
  }
  done.store(true);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
}
BENCHMARK(pipe_one_result);

}  // namespace

BENCHMARK_MAIN();
