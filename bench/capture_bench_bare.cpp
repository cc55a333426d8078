// The printing of capture_bench.cpp as a program without the runner prints
// it, GoogleTest's tests among them: through the C and C++ libraries into
// standard output on /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "print_one_megabyte.hpp"

namespace {

// Standard output on /dev/null for the whole program, as hyperfine runs one.
const bool on_dev_null = [] {
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
  return true;
}();

void BM_DevNullPrintf(benchmark::State& state) {
  for (auto _ : state) {
    bench::print_with_printf();
    std::fflush(stdout);
  }
}

void BM_DevNullCout(benchmark::State& state) {
  for (auto _ : state) {
    bench::print_with_cout();
    std::cout.flush();
  }
}

}  // namespace

BENCHMARK(BM_DevNullPrintf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DevNullCout)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
