// Tests of test selection: filters, skip filters, expected failures and ignored selection.
#include "test_runner/run/selection.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vesk::test_runner {
namespace {

TestEntry entry(std::string_view name) {
  TestEntry test;
  test.name = name;
  return test;
}

// In ascending byte order of names, as a test table is.
const std::vector<TestEntry> table = [] {
  // Uppercase letters have lower byte values than lowercase ones (A is 65, a is 97), so Alpha
  // comes before alpha.
  std::vector<TestEntry> tests = {entry("Alpha::upper"), entry("alpha::one"),
                                  entry("alpha::two"),   entry("beta::ignored"),
                                  entry("beta::one"),    entry("gamma::panics")};
  // Indexes 3 and 5 are beta::ignored and gamma::panics. An entry put in ahead of them would shift
  // the flags to other tests.
  tests[3].ignore = true;
  tests[3].ignore_message = "slow";
  tests[5].expected_failure = ExpectedFailure::any();
  return tests;
}();

// Holds the name and also the ignore flag, because a selection can change that flag on the entries
// it keeps.
struct Kept {
  std::string name;
  bool ignore;
  bool operator==(const Kept&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a Kept in failure
// messages, so it must stay in the namespace of Kept.
void PrintTo(const Kept& kept, std::ostream* out) {
  *out << kept.name << (kept.ignore ? " (ignored)" : "");
}

// The options function changes default options, and kept lists the entries that must be left, in
// table order.
struct SelectionCase {
  std::string what;
  std::function<void(RunOptions&)> options;
  std::vector<Kept> kept;
};

TEST(Selection, KeepsTableOrderAndCountsWhatItDrops) {
  const std::vector<SelectionCase> cases = {
      {"no filter",
       [](RunOptions&) {},
       {{"Alpha::upper", false},
        {"alpha::one", false},
        {"alpha::two", false},
        {"beta::ignored", true},
        {"beta::one", false},
        {"gamma::panics", false}}},
      {"substring, case-sensitive",
       [](RunOptions& o) { o.filters = {"alpha"}; },
       {{"alpha::one", false}, {"alpha::two", false}}},
      {"any filter, table order",
       [](RunOptions& o) {
         // One matching filter is enough to keep a test. zeta matches nothing, which is no error.
         o.filters = {"two", "beta::one", "zeta"};
       },
       {{"alpha::two", false}, {"beta::one", false}}},
      {"empty filter matches all",
       [](RunOptions& o) { o.filters = {""}; },
       {{"Alpha::upper", false},
        {"alpha::one", false},
        {"alpha::two", false},
        {"beta::ignored", true},
        {"beta::one", false},
        {"gamma::panics", false}}},
      {"exact needs the whole name",
       [](RunOptions& o) {
         // No test has the whole name "one", so that filter keeps nothing. As a substring it would
         // have kept beta::one too.
         o.filters = {"one", "alpha::one"};
         o.exact = true;
       },
       {{"alpha::one", false}}},
      {"skip by substring",
       [](RunOptions& o) {
         // "one" drops alpha::one and beta::one, and "upper" drops Alpha::upper, which leaves
         // three of the six.
         o.skip = {"one", "upper"};
       },
       {{"alpha::two", false}, {"beta::ignored", true}, {"gamma::panics", false}}},
      {"skip exact",
       [](RunOptions& o) {
         // The exact option applies to skip filters as well: "one" now drops nothing and beta::one
         // drops only itself.
         o.skip = {"one", "beta::one"};
         o.exact = true;
       },
       {{"Alpha::upper", false},
        {"alpha::one", false},
        {"alpha::two", false},
        {"beta::ignored", true},
        {"gamma::panics", false}}},
      {"filter then skip",
       [](RunOptions& o) {
         // Every name contains "::", so the filter keeps all six. The skip filters then drop the
         // three Alpha and alpha tests and gamma::panics.
         o.filters = {"::"};
         o.skip = {"lpha::", "panics"};
       },
       {{"beta::ignored", true}, {"beta::one", false}}},
      {"exclude expected failures",
       [](RunOptions& o) {
         // "a::" lies in every name, gamma::panics included, so that test is dropped by the
         // exclusion alone.
         o.filters = {"a::"};
         o.exclude_should_panic = true;
       },
       {{"Alpha::upper", false},
        {"alpha::one", false},
        {"alpha::two", false},
        {"beta::ignored", true},
        {"beta::one", false}}},
      {"include ignored clears the flag",
       [](RunOptions& o) {
         o.filters = {"beta"};
         o.ignored = IgnoredSelection::include;
       },
       {{"beta::ignored", false}, {"beta::one", false}}},
      {"only ignored",
       [](RunOptions& o) { o.ignored = IgnoredSelection::only; },
       {{"beta::ignored", false}}},
      {"only ignored after filters",
       [](RunOptions& o) {
         // The only ignored test is beta::ignored, which the filter has already dropped. An empty
         // selection is a valid result.
         o.filters = {"alpha"};
         o.ignored = IgnoredSelection::only;
       },
       {}},
  };
  for (const SelectionCase& test : cases) {
    SCOPED_TRACE(test.what);
    // Fresh options for each case keep one case's filters from reaching the next.
    RunOptions options;
    test.options(options);
    const Selection selection = select_tests(table, options);
    std::vector<Kept> kept;
    for (const TestEntry& entry : selection.tests)
      kept.push_back({std::string(entry.name), entry.ignore});
    EXPECT_EQ(kept, test.kept);
    // Dropped tests are counted whatever the reason: 0 when all six are kept, 6 when none is.
    EXPECT_EQ(selection.filtered_out, table.size() - test.kept.size());
  }
}

TEST(Selection, KeptEntriesAreCopiesWithTheirOtherFields) {
  RunOptions options;
  options.filters = {"beta::ignored", "gamma"};
  options.ignored = IgnoredSelection::include;
  const Selection selection = select_tests(table, options);
  ASSERT_EQ(selection.tests.size(), 2u);
  // Including ignored tests clears the flag but leaves the message in place.
  EXPECT_EQ(selection.tests[0].ignore_message, std::optional<std::string_view>("slow"));
  EXPECT_EQ(selection.tests[1].expected_failure.kind, ExpectedFailure::Kind::any);
  EXPECT_TRUE(table[3].ignore) << "the table itself is left alone";
}

TEST(Selection, EveryEntryKeptAsItStandsIsTheTableItselfUntilItIsReordered) {
  RunOptions options;
  // This skips nothing, and the default treatment of ignored tests changes no entry, so the table
  // can be used as it stands.
  options.skip = {"no such test"};
  Selection selection = select_tests(table, options);
  // The same address means that the selection only views the table here, so the table must outlive
  // it.
  EXPECT_EQ(selection.tests.data(), table.data());
  EXPECT_EQ(selection.filtered_out, 0u);

  // own gives a vector that may be changed, and tests views that vector from then on. Swapping its
  // ends thus reorders the selection but not the table.
  std::vector<TestEntry>& own = selection.own();
  ASSERT_EQ(own.size(), table.size());
  std::swap(own.front(), own.back());
  EXPECT_EQ(selection.tests.data(), own.data());
  EXPECT_EQ(selection.tests.front().name, "gamma::panics");
  EXPECT_EQ(table.front().name, "Alpha::upper") << "the table itself is left alone";
}

TEST(Selection, EmptyTableSelectsNothing) {
  const Selection selection = select_tests({}, RunOptions{});
  EXPECT_TRUE(selection.tests.empty());
  EXPECT_EQ(selection.filtered_out, 0u);
}

}  // namespace
}  // namespace vesk::test_runner
