// Choosing the tests to run or list: filters, skip filters, expected failures, ignore flags.
#include "test_runner/run/selection.hpp"

#include <algorithm>
#include <optional>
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

std::vector<TestEntry>& Selection::own() {
  if (tests.data() != kept.data() || tests.empty()) {
    kept.assign(tests.begin(), tests.end());
    tests = kept;
  }
  return kept;
}

Selection select_tests(std::span<const TestEntry> table, const RunOptions& options, Shard shard) {
  Selection selection;
  // Nothing can drop or change an entry: the selection is the table, found
  // without reading it (a run restarted after a crash selects again).
  if (options.filters.empty() && options.skip.empty() && !options.exclude_should_panic &&
      options.ignored == IgnoredSelection::normal && shard.total == 1) {
    selection.tests = table;
    return selection;
  }
  std::size_t matched = 0;
  // Until an entry is dropped or changed, the selection is the table itself.
  bool same_as_table = true;
  for (std::size_t index = 0; index < table.size(); ++index) {
    const TestEntry& entry = table[index];
    std::optional<bool> ignore;  // the kept entry's flag; nullopt when dropped
    if ((options.filters.empty() || matches_any(entry.name, options.filters, options.exact)) &&
        !matches_any(entry.name, options.skip, options.exact) &&
        !(options.exclude_should_panic && entry.expected_failure.expected())) {
      switch (options.ignored) {
        case IgnoredSelection::normal:
          ignore = entry.ignore;
          break;
        case IgnoredSelection::include:
          ignore = false;
          break;
        case IgnoredSelection::only:
          if (entry.ignore) ignore = false;
          break;
      }
      if (ignore && !shard.owns(matched++)) ignore.reset();
    }
    if (same_as_table) {
      if (ignore == entry.ignore) continue;
      // A shard holds at most every total-th entry; reserving that bound
      // keeps large tables from being copied again as the vector grows.
      same_as_table = false;
      selection.kept.reserve((table.size() + shard.total - 1) / shard.total);
      selection.kept.assign(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if (!ignore) continue;
    TestEntry& kept = selection.kept.emplace_back(entry);
    kept.ignore = *ignore;
  }
  selection.tests = same_as_table ? table : std::span<const TestEntry>(selection.kept);
  selection.filtered_out = table.size() - selection.tests.size();
  return selection;
}

}  // namespace vesk::test_runner
