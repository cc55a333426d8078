// The bijection check of one layout on one matrix shape, generic in the mapping
// so that a deliberately broken mapping can show the failure paths.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "blocked_data/block_layout.hpp"
#include "rt/checked.hpp"
#include "rt/failures/assert.hpp"

namespace vesk::blocked_data {

namespace detail {

/// Sorts packed cells with a least-significant-digit radix sort, 8 bits a
/// pass: linear in the number of cells, and several times faster than a
/// comparison sort on the few thousand cells of a layout case, which is most
/// of the test's time.
inline void radix_sort(std::vector<std::uint32_t>& keys) {
  std::vector<std::uint32_t> scratch(keys.size());
  for (unsigned shift = 0; shift < 32; shift += 8) {
    std::size_t counts[257] = {};
    for (const std::uint32_t key : keys) ++counts[((key >> shift) & 0xFFu) + 1];
    // A digit that is the same in every key leaves the order as it is.
    if (counts[((keys.empty() ? 0 : keys.front() >> shift) & 0xFFu) + 1] == keys.size()) continue;
    for (std::size_t digit = 1; digit < 257; ++digit) counts[digit] += counts[digit - 1];
    for (const std::uint32_t key : keys) scratch[counts[(key >> shift) & 0xFFu]++] = key;
    keys.swap(scratch);
  }
}

}  // namespace detail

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
  detail::radix_sort(coordinates);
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
