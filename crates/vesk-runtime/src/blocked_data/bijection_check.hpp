// The bijection check of one layout on one matrix shape, generic in the mapping
// so that a deliberately broken mapping can show the failure paths.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "blocked_data/block_layout.hpp"
#include "rt/assert.hpp"
#include "rt/checked.hpp"

namespace vesk::blocked_data {

/// Checks that `mapping(layout, rows, columns, linear)` sends the positions
/// 0 .. rows*columns-1 to distinct cells, all inside the matrix. Fails with the
/// size assertion on a collision, then with the bounds assertion.
template <typename Mapping>
void check_bijection(Mapping&& mapping, BlockLayout layout, std::uint16_t rows,
                     std::uint16_t columns) {
  const std::uint16_t positions = rt::checked_mul(rows, columns);

  // Gathering, sorting and deduplicating gives the ordered set of distinct
  // pairs; a cell packs into 32 bits, so the sort compares plain integers.
  std::vector<std::uint32_t> coordinates;
  coordinates.reserve(positions);
  for (std::uint32_t linear = 0; linear < positions; ++linear) {
    const Coordinates cell = mapping(layout, rows, columns, static_cast<std::uint16_t>(linear));
    coordinates.push_back(std::uint32_t{cell.row} << 16 | cell.column);
  }
  std::sort(coordinates.begin(), coordinates.end());
  coordinates.erase(std::unique(coordinates.begin(), coordinates.end()), coordinates.end());

  rt::assert_eq(std::size_t{coordinates.size()}, std::size_t{rows} * std::size_t{columns});
  const bool all_inside =
      std::all_of(coordinates.begin(), coordinates.end(), [&](std::uint32_t packed) {
        const std::uint32_t row = packed >> 16;
        const std::uint32_t column = packed & 0xFFFFu;
        return row < rows && column < columns;
      });
  rt::assert_that(all_inside,
                  "coordinates.iter().all(|&(row, column)| { row < rows && column < columns })");
}

}  // namespace vesk::blocked_data
