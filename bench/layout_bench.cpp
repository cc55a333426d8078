// block_coordinates per position for each layout, the whole bijection test
// body, and beside it a plain sort-and-deduplicate of the same 14,336 packed
// pairs, which the body's map of seen cells does without.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "blocked_data/block_layout.hpp"

namespace tests {
void amp_block_layouts_are_bijections();
}

namespace {

using vesk::blocked_data::block_coordinates;
using vesk::blocked_data::BlockLayout;

struct Shape {
  BlockLayout layout;
  std::uint16_t rows;
  std::uint16_t columns;
};

// The benchmark arguments 0 to 2 index this array, so a new shape also needs its own Arg. The
// shapes hold 4096, 2048 and 8192 positions, all within the range of the uint16_t casts below.
constexpr Shape shapes[] = {
    {BlockLayout::AmpA8, 128, 32}, {BlockLayout::AmpB8x16, 32, 64}, {BlockLayout::AmpC16, 128, 64}};

void block_coordinates_per_position(benchmark::State& state) {
  const Shape shape = shapes[state.range(0)];
  const std::uint32_t positions = std::uint32_t{shape.rows} * shape.columns;
  std::uint32_t linear = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(block_coordinates(shape.layout, shape.rows, shape.columns,
                                               static_cast<std::uint16_t>(linear)));
    // Wraps to stay inside the block: for layout 0, position 4095 is followed by 0.
    linear = linear + 1 == positions ? 0 : linear + 1;
  }
}
BENCHMARK(block_coordinates_per_position)->Arg(0)->Arg(1)->Arg(2)->ArgName("layout");

void bijection_test_body(benchmark::State& state) {
  for (auto _ : state) tests::amp_block_layouts_are_bijections();
}
BENCHMARK(bijection_test_body)->Unit(benchmark::kMicrosecond);

// The pairs are known in advance; only sorting and deduplicating them remains.
void plain_sort_and_deduplicate(benchmark::State& state) {
  // Filled before the timed loop, so computing coordinates does not count towards the floor.
  std::vector<std::vector<std::uint32_t>> cases;
  for (const Shape& shape : shapes) {
    std::vector<std::uint32_t> packed;
    for (std::uint32_t linear = 0; linear < std::uint32_t{shape.rows} * shape.columns; ++linear) {
      const auto cell = block_coordinates(shape.layout, shape.rows, shape.columns,
                                          static_cast<std::uint16_t>(linear));
      // Row above, column in the low 16 bits: row 2, column 5 packs to 131077. Distinct cells stay
      // distinct while columns fit 16 bits.
      packed.push_back(std::uint32_t{cell.row} << 16 | cell.column);
    }
    cases.push_back(std::move(packed));
  }
  for (auto _ : state) {
    for (const auto& packed : cases) {
      // Each iteration needs a fresh copy, since sorting in place would leave later ones sorted
      // input; the copy itself is timed.
      std::vector<std::uint32_t> copy = packed;
      std::sort(copy.begin(), copy.end());
      // unique drops only adjacent duplicates, hence the sort first.
      copy.erase(std::unique(copy.begin(), copy.end()), copy.end());
      benchmark::DoNotOptimize(copy.size());
    }
  }
}
BENCHMARK(plain_sort_and_deduplicate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
