// The registered bijection test, and its two failure paths shown with
// deliberately broken mappings.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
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

// The cells' count and bounds match those of an ordered set of the same cells,
// also where a cell outside would share a row-major index with one inside.
TEST(BijectionTest, DistinctCellsCountsAsAnOrderedSet) {
  struct Case {
    std::uint16_t rows, columns;
    std::vector<Coordinates> cells;
  };
  const std::vector<Case> cases = {
      {1, 1, {}},
      {1, 1, {{0, 0}, {0, 0}}},
      {2, 64, {{0, 63}, {1, 0}, {0, 63}, {1, 63}}},  // across a word of the map
      {2, 4, {{1, 1}, {0, 5}, {0, 5}}},              // (0, 5) is no alias of (1, 1)
      {2, 4, {{2, 0}, {0, 4}, {2, 0}, {65535, 65535}}},
  };
  for (const Case& test_case : cases) {
    vesk::blocked_data::detail::DistinctCells cells(test_case.rows, test_case.columns);
    for (const Coordinates cell : test_case.cells) cells.add(cell);
    const std::set<Coordinates> expected(test_case.cells.begin(), test_case.cells.end());
    const bool inside = std::all_of(expected.begin(), expected.end(), [&](Coordinates cell) {
      return cell.row < test_case.rows && cell.column < test_case.columns;
    });
    EXPECT_EQ(cells.size(), expected.size()) << test_case.rows << "x" << test_case.columns;
    EXPECT_EQ(cells.all_inside(), inside) << test_case.rows << "x" << test_case.columns;
  }
}

}  // namespace
