// The registered bijection test, and its two failure paths shown with
// deliberately broken mappings.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "blocked_data/bijection_check.hpp"
#include "failure_capture.hpp"

namespace tests {
// Runs the layout bijection check under capture_failure, so a failing check comes back as a value
// and its printed report as a string, and the tests compare these. The two broken mappings wrap
// the real block_coordinates and change one thing each, so a failure can be traced to that change
// alone. The last test stands apart: it holds the in-place radix_sort to the order std::sort gives
// for the same keys.
void amp_block_layouts_are_bijections();
}

namespace {

using vesk::blocked_data::BlockLayout;
using vesk::blocked_data::Coordinates;

TEST(BijectionTest, PassesAndPrintsNothing) {
  const auto captured =
      vesk::testing::capture_failure([] { tests::amp_block_layouts_are_bijections(); });
  EXPECT_FALSE(captured.failure.has_value());
  EXPECT_EQ(captured.report, "");
}

// Sends position 1 to the cell of position 0: one collision in the first case.
Coordinates colliding(BlockLayout layout, std::uint16_t rows, std::uint16_t columns,
                      std::uint16_t linear) {
  // Positions 0 and 1 both land on {0, 0}, so the 128 * 32 = 4096 positions of the test below
  // yield 4095 distinct cells.
  return vesk::blocked_data::block_coordinates(layout, rows, columns, linear == 1 ? 0 : linear);
}

// Stretches every column of AmpA8 past the matrix, without collisions.
Coordinates outside(BlockLayout layout, std::uint16_t rows, std::uint16_t columns,
                    std::uint16_t linear) {
  Coordinates cell = vesk::blocked_data::block_coordinates(layout, rows, columns, linear);
  // Doubling keeps distinct columns distinct, so the cell count stays 4096 and the bounds check is
  // what fails: column 16 becomes 32, the first one past a 32-column matrix.
  cell.column = static_cast<std::uint16_t>(cell.column * 2);
  return cell;
}

TEST(BijectionTest, CollisionFailsTheSizeCheck) {
  const auto captured = vesk::testing::capture_failure(
      [] { vesk::blocked_data::check_bijection(colliding, BlockLayout::AmpA8, 128, 32); });
  ASSERT_TRUE(captured.failure.has_value());
  EXPECT_EQ(captured.failure->message,
            "assertion `left == right` failed\n"
            "  left: 4095\n"
            " right: 4096");
  // The report points into the check, not into the test runner.
  EXPECT_TRUE(std::regex_search(
      captured.report,
      std::regex(
          "panicked at crates/vesk-runtime/src/blocked_data/bijection_check\\.hpp:[0-9]+:[0-9]+:\n"
          "assertion `left == right` failed\n  left: 4095\n right: 4096\n")))
      << captured.report;
}

TEST(BijectionTest, CellOutsideTheMatrixFailsTheBoundsCheck) {
  const auto captured = vesk::testing::capture_failure(
      [] { vesk::blocked_data::check_bijection(outside, BlockLayout::AmpA8, 128, 32); });
  ASSERT_TRUE(captured.failure.has_value());
  EXPECT_EQ(captured.failure->message,
            "assertion failed: coordinates.iter().all(|&(row, column)| { row < rows && column < "
            "columns })");
}

TEST(BijectionTest, RadixSortOrdersLikeAComparisonSort) {
  // The fixed seed gives the same 5000 keys on each run, so a failing order can be reproduced.
  std::uint32_t state = 12345;
  const auto next = [&] { return state = state * 1664525u + 1013904223u; };
  const std::vector<std::vector<std::uint32_t>> inputs = {
      {},
      {7},
      {3, 3, 1, 2},
      {0xFFFFFFFFu, 0, 0x00010000u, 0x0000FFFFu, 0xFF000000u},
      std::vector<std::uint32_t>(100, 0x00420042u),  // every digit equal everywhere
  };
  std::vector<std::uint32_t> random(5000);
  for (std::uint32_t& key : random) key = next() & 0x00FF00FFu;  // shaped like packed cells
  std::vector<std::vector<std::uint32_t>> all = inputs;
  all.push_back(random);
  // Taken by value, since the sort works in place; expected has to be copied from keys before
  // that.
  for (std::vector<std::uint32_t> keys : all) {
    std::vector<std::uint32_t> expected = keys;
    std::sort(expected.begin(), expected.end());
    vesk::blocked_data::detail::radix_sort(keys);
    EXPECT_EQ(keys, expected);
  }
}

}  // namespace
