// The position-to-cell mapping of each blocked layout, step by step in checked
// 16-bit arithmetic, so that a failure names the operation that failed.
#include "blocked_data/block_layout.hpp"

#include "rt/checked.hpp"

namespace vesk::blocked_data {
namespace {

using rt::checked_add;
using rt::checked_div;
using rt::checked_mul;
using rt::checked_rem;

// Slots 0-15 of a 16-column group hold columns 0, 1, 8, 9, 2, 3, 10, 11, ...:
// even pairs of slots fill the left half, odd pairs the right half.
// Each operand is a named step: C++ leaves the order of argument evaluation open.
std::uint16_t logical_pair_of(std::uint16_t physical_pair) {
  // Maps pairs 0-7 onto 0-7 without repeats. Pair 5 is odd, so it starts at 4 and adds 5 / 2 = 2,
  // giving 6: slots 10 and 11 hold columns 12 and 13.
  const std::uint16_t half_start = checked_mul(checked_rem(physical_pair, 2), 4);
  const std::uint16_t within_half = checked_div(physical_pair, 2);
  return checked_add(half_start, within_half);
}

// Panels are 8 columns wide and span all rows, stored row by row. With 128 rows a panel has 1024
// elements, so position 1050 is offset 26 of panel 1: row 3, column 8 + 2 = 10. `rows` must not be
// zero, as the panel size is a divisor.
Coordinates amp_a8(std::uint16_t rows, std::uint16_t linear) {
  const std::uint16_t panel_elements = checked_mul(rows, 8);
  const std::uint16_t panel = checked_div(linear, panel_elements);
  const std::uint16_t panel_offset = checked_rem(linear, panel_elements);
  const std::uint16_t row = checked_div(panel_offset, 8);
  const std::uint16_t panel_start = checked_mul(panel, 8);
  const std::uint16_t column = checked_add(panel_start, checked_rem(panel_offset, 8));
  return {row, column};
}

// Panels cover 8 rows by 16 columns and run down all rows before the next 16 columns begin. With
// 32 rows, position 700 is offset 60 of panel 5, which is column group 1, inner group 1. Offset 60
// gives channel 7 and inner row 4; channel 7 lies in pair 3, which maps to pair 5, so the cell is
// row 12, column 16 + 11 = 27.
Coordinates amp_b8x16(std::uint16_t rows, std::uint16_t linear) {
  const std::uint16_t panel_elements = checked_mul(8, 16);
  const std::uint16_t panel = checked_div(linear, panel_elements);
  const std::uint16_t panel_offset = checked_rem(linear, panel_elements);
  // Needs at least 8 rows, or the two divisions by it below have a zero divisor.
  const std::uint16_t inner_groups = checked_div(rows, 8);
  const std::uint16_t column_group = checked_div(panel, inner_groups);
  const std::uint16_t inner_group = checked_rem(panel, inner_groups);
  // Eight consecutive positions share a column and step through the rows.
  const std::uint16_t load_channel = checked_div(panel_offset, 8);
  const std::uint16_t inner_in_group = checked_rem(panel_offset, 8);
  const std::uint16_t load_pair = checked_div(load_channel, 2);
  const std::uint16_t logical_pair = logical_pair_of(load_pair);
  const std::uint16_t pair_start = checked_mul(logical_pair, 2);
  const std::uint16_t column_in_group = checked_add(pair_start, checked_rem(load_channel, 2));
  const std::uint16_t row = checked_add(checked_mul(inner_group, 8), inner_in_group);
  const std::uint16_t group_start = checked_mul(column_group, 16);
  const std::uint16_t column = checked_add(group_start, column_in_group);
  return {row, column};
}

// Like `amp_a8` with 16 columns, but each row's column pairs are interleaved. With 128 rows,
// position 2103 is offset 55 of panel 1: row 3, slot 7. Its pair 3 maps to pair 5, so the column
// is 16 + 10 + 1 = 27.
Coordinates amp_c16(std::uint16_t rows, std::uint16_t linear) {
  const std::uint16_t panel_elements = checked_mul(rows, 16);
  const std::uint16_t panel = checked_div(linear, panel_elements);
  const std::uint16_t panel_offset = checked_rem(linear, panel_elements);
  const std::uint16_t physical_column = checked_rem(panel_offset, 16);
  const std::uint16_t physical_pair = checked_div(physical_column, 2);
  const std::uint16_t logical_pair = logical_pair_of(physical_pair);
  const std::uint16_t row = checked_div(panel_offset, 16);
  const std::uint16_t panel_start = checked_mul(panel, 16);
  const std::uint16_t pair_start = checked_mul(logical_pair, 2);
  const std::uint16_t pair_column = checked_add(panel_start, pair_start);
  const std::uint16_t column = checked_add(pair_column, checked_rem(physical_column, 2));
  return {row, column};
}

}  // namespace

// The column count plays no part in the mapping, so keeping `linear` below rows * columns is up to
// the caller; a larger one can land in a column past the matrix.
Coordinates block_coordinates(BlockLayout layout, std::uint16_t rows, std::uint16_t /*columns*/,
                              std::uint16_t linear) {
  switch (layout) {
    case BlockLayout::AmpA8:
      return amp_a8(rows, linear);
    case BlockLayout::AmpB8x16:
      return amp_b8x16(rows, linear);
    case BlockLayout::AmpC16:
      return amp_c16(rows, linear);
  }
  return amp_a8(rows, linear);  // unreachable: the enumeration has three values
}

}  // namespace vesk::blocked_data
