// What capture costs a test that prints 1 MB, against the same printing
// into /dev/null through the C library as GoogleTest leaves it: printf
// and std::cout, each captured per thread (the buffer taken afterwards, as
// the runner takes it) and at the descriptors.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "rt/output/capture.hpp"
#include "rt/output/standard_streams.hpp"

// The C library's own printf, under its second name: the program's printf is
// the runtime's.
extern "C" int _IO_printf(const char* format, ...);

namespace {

constexpr int lines_per_megabyte = 16384;  // of 64 bytes each
const std::string line(63, 'x');

void print_with_printf() {
  for (int i = 0; i < lines_per_megabyte; ++i) std::printf("%05d %.57s\n", i, line.c_str());
}

void print_with_cout() {
  for (int i = 0; i < lines_per_megabyte; ++i) std::cout << line << '\n';
}

// Standard output on /dev/null for the whole program, as hyperfine runs one.
const bool on_dev_null = [] {
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
  return true;
}();

void BM_DevNullPrintf(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < lines_per_megabyte; ++i) _IO_printf("%05d %.57s\n", i, line.c_str());
    std::fflush(stdout);
  }
}

// Before the routing: std::cout as the C++ library makes it.
void BM_DevNullCout(benchmark::State& state) {
  for (auto _ : state) {
    print_with_cout();
    std::cout.flush();
    std::fflush(stdout);
  }
}

template <void (*print)(), bool at_descriptors>
void captured(benchmark::State& state) {
  vesk::rt::route_standard_streams();
  for (auto _ : state) {
    auto buffer = std::make_shared<vesk::rt::CaptureBuffer>();
    if (at_descriptors) buffer->capture_descriptors();
    vesk::rt::CaptureHandle previous = vesk::rt::set_thread_capture(buffer);
    print();
    vesk::rt::set_thread_capture(std::move(previous));
    buffer->release_descriptors();
    benchmark::DoNotOptimize(buffer->take());
  }
}

}  // namespace

BENCHMARK(BM_DevNullPrintf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DevNullCout)->Unit(benchmark::kMicrosecond);
BENCHMARK(captured<print_with_printf, false>)
    ->Name("BM_CapturedPrintf")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(captured<print_with_cout, false>)->Name("BM_CapturedCout")->Unit(benchmark::kMicrosecond);
BENCHMARK(captured<print_with_printf, true>)
    ->Name("BM_DescriptorsPrintf")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(captured<print_with_cout, true>)
    ->Name("BM_DescriptorsCout")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
