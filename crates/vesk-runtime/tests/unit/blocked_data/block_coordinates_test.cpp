// The blocked layouts: worked positions, the unused column count, positions
// past the matrix, and the failure conditions of each layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blocked_data/block_layout.hpp"
#include "failure_capture.hpp"
#include "rt/failures/panic.hpp"

namespace {

using vesk::blocked_data::block_coordinates;
using vesk::blocked_data::BlockLayout;
using vesk::blocked_data::Coordinates;

// Pins block_coordinates, which turns a linear position into a {row, column} cell, to worked
// values for three layouts. One table lists results, a second lists row counts for which the call
// must panic, and the test between them isolates the column permutation shared by AmpC16 and
// AmpB8x16. A panel is a strip of 8 or 16 columns that is filled over the rows before the next one
// begins, so several entries sit on either side of a panel boundary, such as 1023 and 1024 for
// AmpA8 with 128 rows.
struct Position {
  BlockLayout layout;
  std::uint16_t rows;
  std::uint16_t columns;
  std::uint16_t linear;
  Coordinates expected;
};

// For AmpA8 with 128 rows a panel holds 128 * 8 = 1024 positions, so 100 is in panel 0, row 100 /
// 8 = 12, column 100 % 8 = 4. For AmpB8x16 with 20 rows, two whole groups of 8 give 2 * 128 = 256
// positions a panel; 319 is 63 into panel 1, which means row 7 and slot 7, and slot 7 maps to
// column 11, so the column is 16 + 11 = 27.
TEST(BlockCoordinates, MapsWorkedPositions) {
  const std::vector<Position> positions = {
      // AmpA8, 128 rows
      {BlockLayout::AmpA8, 128, 32, 0, {0, 0}},
      {BlockLayout::AmpA8, 128, 32, 7, {0, 7}},
      {BlockLayout::AmpA8, 128, 32, 8, {1, 0}},
      {BlockLayout::AmpA8, 128, 32, 1023, {127, 7}},
      {BlockLayout::AmpA8, 128, 32, 1024, {0, 8}},
      {BlockLayout::AmpA8, 128, 32, 4095, {127, 31}},
      // AmpB8x16, 32 rows
      {BlockLayout::AmpB8x16, 32, 64, 0, {0, 0}},
      {BlockLayout::AmpB8x16, 32, 64, 7, {7, 0}},
      {BlockLayout::AmpB8x16, 32, 64, 8, {0, 1}},
      {BlockLayout::AmpB8x16, 32, 64, 16, {0, 8}},
      {BlockLayout::AmpB8x16, 32, 64, 24, {0, 9}},
      {BlockLayout::AmpB8x16, 32, 64, 32, {0, 2}},
      {BlockLayout::AmpB8x16, 32, 64, 127, {7, 15}},
      {BlockLayout::AmpB8x16, 32, 64, 128, {8, 0}},
      {BlockLayout::AmpB8x16, 32, 64, 384, {24, 0}},
      {BlockLayout::AmpB8x16, 32, 64, 512, {0, 16}},
      {BlockLayout::AmpB8x16, 32, 64, 2047, {31, 63}},
      // AmpC16, 128 rows
      {BlockLayout::AmpC16, 128, 64, 0, {0, 0}},
      {BlockLayout::AmpC16, 128, 64, 1, {0, 1}},
      {BlockLayout::AmpC16, 128, 64, 2, {0, 8}},
      {BlockLayout::AmpC16, 128, 64, 3, {0, 9}},
      {BlockLayout::AmpC16, 128, 64, 4, {0, 2}},
      {BlockLayout::AmpC16, 128, 64, 15, {0, 15}},
      {BlockLayout::AmpC16, 128, 64, 16, {1, 0}},
      {BlockLayout::AmpC16, 128, 64, 2048, {0, 16}},
      {BlockLayout::AmpC16, 128, 64, 8191, {127, 63}},
      // The column count has no effect.
      {BlockLayout::AmpA8, 128, 1, 100, {12, 4}},
      {BlockLayout::AmpA8, 128, 32, 100, {12, 4}},
      // Positions past the matrix continue the panel sequence.
      {BlockLayout::AmpA8, 128, 32, 4096, {0, 32}},
      {BlockLayout::AmpA8, 2, 3, 3, {0, 3}},
      {BlockLayout::AmpA8, 2, 3, 8, {1, 0}},
      // Rows beyond the last whole group of 8 are never produced.
      {BlockLayout::AmpB8x16, 20, 32, 256, {0, 16}},
      {BlockLayout::AmpB8x16, 20, 32, 319, {7, 27}},
      // The largest row counts whose panels still fit in 16 bits.
      {BlockLayout::AmpA8, 8191, 8, 65527, {8190, 7}},
      {BlockLayout::AmpC16, 4095, 16, 65519, {4094, 15}},
  };
  for (const Position& p : positions) {
    EXPECT_EQ(block_coordinates(p.layout, p.rows, p.columns, p.linear), p.expected)
        << "layout " << int(p.layout) << " rows " << p.rows << " linear " << p.linear;
  }
}

TEST(BlockCoordinates, PairPermutationOrdersColumnsOfEachGroup) {
  const std::uint16_t expected[16] = {0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};
  // AmpC16 moves one slot per position, AmpB8x16 one slot per 8 positions because it goes down 8
  // rows first; hence slot * 8, and 8 rows as the fewest that form a group.
  for (std::uint16_t slot = 0; slot < 16; ++slot) {
    EXPECT_EQ(block_coordinates(BlockLayout::AmpC16, 1, 16, slot).column, expected[slot]);
    EXPECT_EQ(block_coordinates(BlockLayout::AmpB8x16, 8, 16, slot * 8).column, expected[slot]);
  }
}

struct Failure {
  BlockLayout layout;
  std::uint16_t rows;
  std::uint16_t linear;
  std::string message;
};

// The row count alone decides the failure, so position 0 fails too. In 16 bits 8192 * 8 and 4096 *
// 16 are both 65536, one too many, while 7 / 8 is 0 and leaves AmpB8x16 an empty panel to divide
// by.
TEST(BlockCoordinates, UnsuitableRowCountsFailWithTheCheckedMessage) {
  const std::vector<Failure> failures = {
      {BlockLayout::AmpA8, 8192, 0, "attempt to multiply with overflow"},
      {BlockLayout::AmpA8, 65535, 7, "attempt to multiply with overflow"},
      {BlockLayout::AmpA8, 0, 0, "attempt to divide by zero"},
      {BlockLayout::AmpA8, 0, 65535, "attempt to divide by zero"},
      {BlockLayout::AmpC16, 4096, 0, "attempt to multiply with overflow"},
      {BlockLayout::AmpC16, 0, 5, "attempt to divide by zero"},
      {BlockLayout::AmpB8x16, 0, 0, "attempt to divide by zero"},
      {BlockLayout::AmpB8x16, 7, 300, "attempt to divide by zero"},
  };
  for (const Failure& f : failures) {
    const auto failure = vesk::testing::capture_failure([&] {
                           (void)block_coordinates(f.layout, f.rows, 16, f.linear);
                         }).failure;
    // Ends the test when nothing was captured, since the next line dereferences the failure.
    ASSERT_TRUE(failure.has_value()) << "layout " << int(f.layout) << " rows " << f.rows;
    EXPECT_EQ(failure->message, f.message) << "layout " << int(f.layout) << " rows " << f.rows;
  }
}

}  // namespace
