// Tests of shuffling: a pinned order, reproducibility, dependence on seed and names.
#include "test_runner/run/shuffle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::test_runner {
namespace {

// Checks that shuffling test entries is a deterministic function of the seed and the names, and
// that the clock supplies a usable seed. The ordering tests go through one helper, which wraps
// plain names in entries, shuffles them in place and reads the names back, so expectations can be
// written as lists of strings. Fixed orders guard against a changed algorithm, while the other
// tests compare whole runs with each other.
const std::vector<std::string> ten_names = {
    "alpha::one", "alpha::two", "beta::one",  "beta::three", "beta::two",
    "delta",      "epsilon::a", "epsilon::b", "gamma",       "zeta::last",
};

std::vector<std::string> shuffled(const std::vector<std::string>& names, std::uint64_t seed) {
  std::vector<TestEntry> tests;
  for (const std::string& name : names) {
    TestEntry test;
    test.name = name;
    tests.push_back(test);
  }
  // The entries are built afresh on each call and reordered in place, so the caller's names keep
  // their order and can be shuffled again.
  shuffle_tests(tests, seed);
  std::vector<std::string> order;
  for (const TestEntry& test : tests) order.emplace_back(test.name);
  return order;
}

// The orders were worked out once from the documented hash and permutation
// steps by a separate implementation; a change here breaks every printed seed.
TEST(Shuffle, GivesThePinnedOrder) {
  EXPECT_EQ(
      shuffled(ten_names, 42),
      (std::vector<std::string>{"beta::three", "zeta::last", "beta::one", "beta::two", "delta",
                                "epsilon::a", "gamma", "alpha::two", "epsilon::b", "alpha::one"}));
  EXPECT_EQ(shuffled(ten_names, 0xFFFFFFFFFFFFFFFF),
            (std::vector<std::string>{"beta::three", "delta", "gamma", "alpha::one", "beta::one",
                                      "alpha::two", "zeta::last", "epsilon::a", "epsilon::b",
                                      "beta::two"}));
  // Two names have just two orders, and the neighbouring seeds 42 and 43 give one each.
  EXPECT_EQ(shuffled({"a", "b"}, 42), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(shuffled({"a", "b"}, 43), (std::vector<std::string>{"b", "a"}));
}

TEST(Shuffle, SameSeedAndNamesGiveTheSameOrder) {
  for (const std::uint64_t seed : {0ull, 1ull, 42ull, 1700000000123456789ull}) {
    EXPECT_EQ(shuffled(ten_names, seed), shuffled(ten_names, seed)) << seed;
  }
}

TEST(Shuffle, OrderDependsOnTheSeed) {
  EXPECT_NE(shuffled(ten_names, 1), shuffled(ten_names, 2));
  EXPECT_NE(shuffled(ten_names, 42), shuffled(ten_names, 43));
}

TEST(Shuffle, OrderDependsOnTheNames) {
  // The same positions get other names when one name changes, so the order of
  // the nine shared names differs.
  std::vector<std::string> renamed = ten_names;
  renamed.back() = "zeta::renamed";
  std::vector<std::string> a = shuffled(ten_names, 42);
  std::vector<std::string> b = shuffled(renamed, 42);
  // Removing the one name that differs keeps the relative order of the other nine. Without this
  // step the lists would be unequal merely because of the renamed entry.
  std::erase(a, "zeta::last");
  std::erase(b, "zeta::renamed");
  EXPECT_NE(a, b);
}

TEST(Shuffle, IsAPermutationForEverySize) {
  for (std::size_t size = 0; size <= 40; ++size) {
    std::vector<std::string> names;
    // Appended, not "t" + ...: GCC 12 at -O3 warns wrongly (-Wrestrict) of that.
    for (std::size_t i = 0; i < size; ++i)
      names.push_back(std::string("t").append(std::to_string(i)));
    std::vector<std::string> order = shuffled(names, size * 7919);
    std::sort(order.begin(), order.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(order, names) << size;
  }
}

TEST(Shuffle, SeedFromClockIsNanosecondsSinceTheEpoch) {
  const auto now = [] {
    // The cast fixes the unit, because the tick of system_clock differs between platforms.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  };
  // Readings on both sides bracket the seed, so a value in a coarser unit would fall far below the
  // first one.
  const std::uint64_t before = now();
  const std::uint64_t seed = seed_from_clock();
  const std::uint64_t after = now();
  EXPECT_LE(before, seed);
  EXPECT_LE(seed, after);
}

}  // namespace
}  // namespace vesk::test_runner
