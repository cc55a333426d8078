// The cost of a passing check: one million VESK_CHECK_EQ on integers against
// the bare comparison of the same values, and the allocations made while
// they run (counted by the program's own operator new; a passing check makes
// none). Per check: the time divided by the one million items.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>
#include <vesk/assert.hpp>

namespace {

std::atomic<std::size_t> allocations{0};

constexpr std::size_t checks = 1'000'000;

std::vector<int> values() {
  std::vector<int> numbers(checks);
  for (std::size_t i = 0; i < checks; ++i) numbers[i] = static_cast<int>(i * 7 % 1013);
  return numbers;
}

void bare_comparison(benchmark::State& state) {
  const std::vector<int> left = values();
  const std::vector<int> right = left;
  std::size_t made = 0;
  for (auto _ : state) {
    const std::size_t before = allocations.load();
    std::size_t differences = 0;
    for (std::size_t i = 0; i < checks; ++i) {
      benchmark::DoNotOptimize(left[i]);
      if (left[i] != right[i]) ++differences;
    }
    benchmark::DoNotOptimize(differences);
    made += allocations.load() - before;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * checks));
  state.counters["allocations"] = static_cast<double>(made);
}

void passing_check_eq(benchmark::State& state) {
  const std::vector<int> left = values();
  const std::vector<int> right = left;
  std::size_t made = 0;
  for (auto _ : state) {
    const std::size_t before = allocations.load();
    for (std::size_t i = 0; i < checks; ++i) {
      benchmark::DoNotOptimize(left[i]);
      VESK_CHECK_EQ(left[i], right[i]);
    }
    made += allocations.load() - before;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * checks));
  state.counters["allocations"] = static_cast<double>(made);
}

BENCHMARK(bare_comparison)->Unit(benchmark::kMillisecond);
BENCHMARK(passing_check_eq)->Unit(benchmark::kMillisecond);

}  // namespace

// The replacement pair below is matched (malloc and free); GCC's check, seeing
// both inlined, takes them for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

BENCHMARK_MAIN();
