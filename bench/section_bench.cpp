// What sections cost per run of a test's body: one test whose body holds N
// sections side by side, each doing nothing, runs its body N times. The
// counter per_run is the time of one run: entering its section, passing the
// others by, and the catching frame around it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>
#include <vesk/test.hpp>

#include "test_runner/run/test_executor.hpp"

namespace {

using vesk::test_runner::TestStatus;

std::vector<std::string> section_names(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back("section " + std::to_string(i));
  return names;
}

TestStatus body_with_sections(const void* data) {
  const auto& names = *static_cast<const std::vector<std::string>*>(data);
  for (const std::string& name : names) {
    VESK_SECTION(name) {
      benchmark::ClobberMemory();
    }
  }
  return std::nullopt;
}

void runs_of_a_body_with_sections(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<std::string> names = section_names(count);
  vesk::test_runner::TestEntry entry;
  entry.name = "bench::sections";
  entry.body_with_data = &body_with_sections;
  entry.data = &names;
  vesk::test_runner::ExecutionSettings settings;
  settings.capture = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vesk::test_runner::execute_test(entry, settings));
  }
  state.counters["per_run"] =
      benchmark::Counter(static_cast<double>(state.iterations() * count),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(runs_of_a_body_with_sections)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
