// Tests of the shard variables and of the share of the selection a shard runs.
#include "test_runner/options/shard.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_runner/run/selection.hpp"

namespace vesk::test_runner {
namespace {

using Value = std::optional<std::string>;

// Covers two steps of sharding: parse_shard turns two optional texts into an error, no shard or a
// shard, and select_tests cuts the filtered selection down to one shard's part. The parsing tests
// run tables of text pairs and compare exact messages or numbers; an unset variable is nullopt,
// which is not the same as an empty string. The selection test compares each share with the
// unsharded selection, position by position, then joins the shares to show that nothing is lost.
struct Refusal {
  Value total;
  Value index;
  std::string message;
};

TEST(ShardVariables, EveryMalformedPairIsRefusedNamingTheVariable) {
  // The total must be at least 1 and the index must lie below it: with a total of 3 the valid
  // indexes are 0 to 2, so 3 is refused. Messages quote the text as given, which keeps the space
  // in ` 1` visible.
  const std::vector<Refusal> cases = {
      {"3", std::nullopt, "TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not"},
      {std::nullopt, "0", "TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not"},
      {"0", "0", "TEST_TOTAL_SHARDS is `0`, should be a positive integer"},
      {"", "0", "TEST_TOTAL_SHARDS is ``, should be a positive integer"},
      {"two", "0", "TEST_TOTAL_SHARDS is `two`, should be a positive integer"},
      {"-2", "0", "TEST_TOTAL_SHARDS is `-2`, should be a positive integer"},
      {"99999999999999999999999", "0",
       "TEST_TOTAL_SHARDS is `99999999999999999999999`, should be a positive integer"},
      {"3", "x", "TEST_SHARD_INDEX is `x`, should be a non-negative integer"},
      {"3", " 1", "TEST_SHARD_INDEX is ` 1`, should be a non-negative integer"},
      {"3", "3", "TEST_SHARD_INDEX is `3`, should be less than TEST_TOTAL_SHARDS (3)"},
      {"1", "7", "TEST_SHARD_INDEX is `7`, should be less than TEST_TOTAL_SHARDS (1)"},
  };
  for (const Refusal& refusal : cases) {
    const auto parsed = parse_shard(refusal.total, refusal.index);
    const ShardError* error = std::get_if<ShardError>(&parsed);
    ASSERT_NE(error, nullptr) << refusal.message;
    EXPECT_EQ(error->message, refusal.message);
  }
}

TEST(ShardVariables, WellFormedPairsAndTheirAbsence) {
  // Two unset variables are a success, not an error: the variant holds the optional, and the
  // optional is empty.
  const auto none = parse_shard(std::nullopt, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<std::optional<Shard>>(none));
  EXPECT_FALSE(std::get<std::optional<Shard>>(none).has_value());

  struct Accepted {
    Value total, index;
    std::size_t want_total, want_index;
  };
  // A leading plus and leading zeros are accepted, so +7 reads as 7 and 00 as 0. Indexes count
  // from zero, which makes 3 the last shard of 4.
  for (const Accepted& accepted : std::vector<Accepted>{
           {"1", "0", 1, 0}, {"4", "3", 4, 3}, {"+7", "+2", 7, 2}, {"10", "00", 10, 0}}) {
    const auto parsed = parse_shard(accepted.total, accepted.index);
    const auto* shard = std::get_if<std::optional<Shard>>(&parsed);
    ASSERT_TRUE(shard != nullptr && shard->has_value())
        << *accepted.total << "/" << *accepted.index;
    EXPECT_EQ((*shard)->total, accepted.want_total);
    EXPECT_EQ((*shard)->index, accepted.want_index);
  }
}

// A table of `count` tests named t0, t1, ...; every third one also carries
// "skip" in its name, so a skip filter leaves gaps in table positions.
std::vector<TestEntry> table_of(std::size_t count, std::vector<std::string>& names) {
  names.resize(count);
  std::vector<TestEntry> table(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Appended, not "t" + ...: GCC 12 at -O3 warns wrongly (-Wrestrict) of that.
    names[i] = std::string("t").append(std::to_string(i));
    if (i % 3 == 1) names[i] += "skip";
    table[i].name = names[i];
  }
  return table;
}

// Every shard of every split: the k-th selected test (after the skip filter)
// goes to shard k mod N, in selection order, and the rest count as filtered
// out.
TEST(ShardShare, ShardsAreDisjointCompleteAndKeepTheOrder) {
  RunOptions options;
  options.skip = {"skip"};
  for (const std::size_t count : {0, 1, 5, 12}) {
    std::vector<std::string> names;
    const std::vector<TestEntry> table = table_of(count, names);
    std::vector<std::string> selected;
    for (const TestEntry& entry : select_tests(table, options).tests) {
      selected.emplace_back(entry.name);
    }
    // Totals above the number of selected tests are included on purpose of coverage: with 20
    // shards some shares are empty, and they must still report the right filtered count.
    for (const std::size_t total : {1, 2, 3, 7, 20}) {
      std::vector<std::string> joined(selected.size());
      for (std::size_t index = 0; index < total; ++index) {
        const Selection share = select_tests(table, options, Shard{total, index});
        for (std::size_t k = 0; k < share.tests.size(); ++k) {
          // This is the inverse of k mod N. Of 12 tests the skip filter leaves 8, so shard 1 of 3
          // holds positions 1, 4 and 7.
          const std::size_t position = index + k * total;
          // A share with too many tests would index past the end of selected and joined below, so
          // the test stops here first.
          ASSERT_LT(position, selected.size());
          EXPECT_EQ(share.tests[k].name, selected[position]);
          joined[position] = share.tests[k].name;
        }
        // In the same example the share has 3 tests and 9 are filtered out: 4 by the skip filter
        // and 5 that belong to other shards.
        EXPECT_EQ(share.filtered_out, count - share.tests.size())
            << count << " tests, shard " << index << " of " << total;
      }
      // A position that no shard filled is still an empty string in joined, so a lost test shows
      // up as a difference.
      EXPECT_EQ(joined, selected) << count << " tests, " << total << " shards";
    }
  }
}

}  // namespace
}  // namespace vesk::test_runner
