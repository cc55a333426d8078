// The test build of the end-to-end GEMM program: the blocked-layout bijection
// test and the table that hands it to the test runner.
#include <array>
#include <cstdint>

#include "blocked_data/bijection_check.hpp"
#include "blocked_data/block_layout.hpp"
#include "test_runner/run/runner.hpp"

namespace tests {

using vesk::blocked_data::BlockLayout;

struct LayoutCase {
  BlockLayout layout;
  std::uint16_t rows;
  std::uint16_t columns;
};

// One representative shape per layout, walked in this order.
constexpr std::array<LayoutCase, 3> layout_cases{{
    {BlockLayout::AmpA8, 128, 32},
    {BlockLayout::AmpB8x16, 32, 64},
    {BlockLayout::AmpC16, 128, 64},
}};

void amp_block_layouts_are_bijections() {
  for (const LayoutCase& layout_case : layout_cases) {
    vesk::blocked_data::check_bijection(vesk::blocked_data::block_coordinates, layout_case.layout,
                                        layout_case.rows, layout_case.columns);
  }
}

vesk::test_runner::TestStatus run_amp_block_layouts_are_bijections() {
  amp_block_layouts_are_bijections();
  return vesk::test_runner::test_passed();
}

// The position is that of the test function's name above.
extern const vesk::test_runner::TestEntry test_table[1];
constexpr vesk::test_runner::TestEntry test_table[1] = {
    {
        .name = "tests::amp_block_layouts_are_bijections",
        .ignore = false,
        .ignore_message = std::nullopt,
        .expected_failure = vesk::test_runner::ExpectedFailure::none(),
        .compile_fail = false,
        .compile_only = false,
        .kind = vesk::test_runner::TestKind::unclassified,
        .source_file = "crates/vesk-runtime/src/bin/vesk-gemm-e2e.cpp",
        .start_line = 27,
        .start_column = 6,
        .end_line = 27,
        .end_column = 38,
        .body = &run_amp_block_layouts_are_bijections,
    },
};

}  // namespace tests

#ifndef VESK_GEMM_E2E_NO_MAIN
int main() {
  vesk::test_runner::test_main_static(tests::test_table);
}
#endif
