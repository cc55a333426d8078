// What capture costs a test that prints 1 MB: printf and std::cout captured
// per thread (the buffer taken afterwards, as the runner takes it) and at the
// descriptors. capture_bench_bare.cpp prints the same into /dev/null without
// the runner; run both with standard output on /dev/null.
#include <benchmark/benchmark.h>

#include <memory>

#include "print_one_megabyte.hpp"
#include "rt/output/capture.hpp"
#include "rt/output/standard_streams.hpp"

namespace {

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

BENCHMARK(captured<bench::print_with_printf, false>)
    ->Name("BM_CapturedPrintf")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(captured<bench::print_with_cout, false>)
    ->Name("BM_CapturedCout")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(captured<bench::print_with_printf, true>)
    ->Name("BM_DescriptorsPrintf")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(captured<bench::print_with_cout, true>)
    ->Name("BM_DescriptorsCout")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
