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
struct Selection {
  std::vector<TestEntry> tests;
  std::size_t filtered_out = 0;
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
