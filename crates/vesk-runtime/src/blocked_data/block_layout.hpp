// Blocked data layouts: the order in which a matrix's elements follow one
// another in the accelerator's memory.
#pragma once

#include <compare>
#include <cstdint>

namespace vesk::blocked_data {

/// The three blocked layouts; one byte wide.
enum class BlockLayout : std::uint8_t {
  AmpA8 = 0,     ///< panels of rows x 8 columns, row by row
  AmpB8x16 = 1,  ///< blocks of 8 rows x 16 columns, column runs in pair order
  AmpC16 = 2,    ///< panels of rows x 16 columns, row by row, columns in pair order
};

/// A matrix cell: row first, then column, both counted from 0.
struct Coordinates {
  std::uint16_t row;
  std::uint16_t column;

  friend bool operator==(const Coordinates&, const Coordinates&) = default;
  friend auto operator<=>(const Coordinates&, const Coordinates&) = default;
};

/// The cell of a `rows` x `columns` matrix held in `layout` whose element is
/// stored at position `linear`. `columns` does not change the result, and
/// positions past the matrix continue the layout's panel sequence. Every step
/// is checked 16-bit arithmetic: a row count that does not suit the layout
/// stops the caller with a failure report.
Coordinates block_coordinates(BlockLayout layout, std::uint16_t rows, std::uint16_t columns,
                              std::uint16_t linear);

}  // namespace vesk::blocked_data
