// The bijection check of one layout on one matrix shape, generic in the mapping
// so that a deliberately broken mapping can show the failure paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "blocked_data/block_layout.hpp"
#include "rt/checked.hpp"
#include "rt/failures/assert.hpp"

namespace vesk::blocked_data {
namespace detail {
/// The set of distinct cells a mapping produced, as far as the check reads it.
/// A cell inside is one bit of a rows x columns map (8 KiB at most), so no sort;
/// cells outside, which only a broken mapping yields, go to an ordered set.
class DistinctCells {
 public:
  DistinctCells(std::uint16_t rows, std::uint16_t columns)
      : rows_(rows), columns_(columns), seen_((std::size_t{rows} * columns + 63) / 64) {}

  void add(Coordinates cell) {
    if (cell.row < rows_ && cell.column < columns_) {
      const std::size_t index = std::size_t{cell.row} * columns_ + cell.column;
      const std::uint64_t bit = std::uint64_t{1} << (index % 64);
      inside_ += (seen_[index / 64] & bit) == 0 ? 1 : 0;
      seen_[index / 64] |= bit;
    } else {
      outside_.insert(cell);
    }
  }

  std::size_t size() const { return inside_ + outside_.size(); }
  bool all_inside() const { return outside_.empty(); }

 private:
  std::uint16_t rows_, columns_;
  std::vector<std::uint64_t> seen_;
  std::size_t inside_ = 0;
  std::set<Coordinates> outside_;
};
}  // namespace detail

/// Checks that `mapping(layout, rows, columns, linear)` sends 0 .. rows*columns-1
/// to distinct cells inside the matrix: the size check fails first, then bounds.
template <typename Mapping>
void check_bijection(Mapping&& mapping, BlockLayout layout, std::uint16_t rows,
                     std::uint16_t columns) {
  const std::uint16_t positions = rt::checked_mul(rows, columns);
  detail::DistinctCells coordinates(rows, columns);
  for (std::uint32_t linear = 0; linear < positions; ++linear) {
    coordinates.add(mapping(layout, rows, columns, static_cast<std::uint16_t>(linear)));
  }
  rt::assert_eq(std::size_t{coordinates.size()}, std::size_t{rows} * std::size_t{columns});
  rt::assert_that(coordinates.all_inside(),
                  "coordinates.iter().all(|&(row, column)| { row < rows && column < columns })");
}

}  // namespace vesk::blocked_data
