// Choosing the tests to run or list: filters, skip filters, expected failures, ignore flags.
#include "test_runner/run/selection.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace vesk::test_runner {
namespace {

bool matches_any(std::string_view name, const std::vector<std::string>& filters, bool exact) {
  return std::any_of(filters.begin(), filters.end(), [&](const std::string& filter) {
    return exact ? name == filter : name.find(filter) != std::string_view::npos;
  });
}

}  // namespace

Selection select_tests(std::span<const TestEntry> table, const RunOptions& options, Shard shard) {
  Selection selection;
  // A shard holds at most every total-th entry; reserving that bound keeps
  // large tables from being copied again as the vector grows.
  selection.tests.reserve((table.size() + shard.total - 1) / shard.total);
  std::size_t matched = 0;
  for (const TestEntry& entry : table) {
    if (!options.filters.empty() && !matches_any(entry.name, options.filters, options.exact)) {
      continue;
    }
    if (matches_any(entry.name, options.skip, options.exact)) continue;
    if (options.exclude_should_panic && entry.expected_failure.expected()) continue;
    TestEntry kept = entry;
    switch (options.ignored) {
      case IgnoredSelection::normal:
        break;
      case IgnoredSelection::include:
        kept.ignore = false;
        break;
      case IgnoredSelection::only:
        if (!kept.ignore) continue;
        kept.ignore = false;
        break;
    }
    if (shard.owns(matched++)) selection.tests.push_back(kept);
  }
  selection.filtered_out = table.size() - selection.tests.size();
  return selection;
}

}  // namespace vesk::test_runner
