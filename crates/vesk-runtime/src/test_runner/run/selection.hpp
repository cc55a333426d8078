// Choosing the tests to run or list: filters, skip filters, expected failures, ignore flags.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "test_runner/model/test_entry.hpp"
#include "test_runner/options/run_options.hpp"
#include "test_runner/options/shard.hpp"

namespace vesk::test_runner {

/// The selected entries, in table order, and how many were dropped.
///
/// When every entry is kept as it stands, `tests` is the table itself and
/// nothing is copied: a large table is otherwise copied at every start.
/// `tests` may point into `kept`, so a selection moves but is not copied.
struct Selection {
  std::span<const TestEntry> tests;
  std::vector<TestEntry> kept;  ///< the entries, when they differ from the table
  std::size_t filtered_out = 0;

  Selection() = default;
  Selection(Selection&&) = default;
  Selection& operator=(Selection&&) = default;
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

  /// The entries as a vector of their own, to reorder: copied from the table
  /// first when `tests` still is the table.
  std::vector<TestEntry>& own();
};

/// Keeps the entries matching a filter (all of them when there is none), then
/// drops those matching a skip filter and, when asked, those expecting a
/// failure; finally applies the ignored selection, which may clear the kept
/// entries' ignore flags. Matching compares bytes: substring, or equality
/// with `--exact`. Of the entries kept, the k-th belongs to shard k mod
/// total; those of other shards count as filtered out.
Selection select_tests(std::span<const TestEntry> table, const RunOptions& options,
                       Shard shard = {});

}  // namespace vesk::test_runner
