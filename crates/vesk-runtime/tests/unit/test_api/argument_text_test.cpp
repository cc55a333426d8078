// Telling a macro's arguments apart in their text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_runner/test_api/argument_text.hpp"

namespace {

using vesk::test_runner::split_arguments;
using vesk::test_runner::without_last_argument;

std::optional<std::vector<std::string>> split(std::string_view text, std::size_t count) {
  const auto pieces = split_arguments(text, count);
  if (!pieces) return std::nullopt;
  return std::vector<std::string>(pieces->begin(), pieces->end());
}

TEST(ArgumentText, SplitsAtTopLevelCommasOnly) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(split("a, b", 2), (Pieces{"a", "b"}));
  EXPECT_EQ(split("f(a, b), v[1], T{1, 2}", 3), (Pieces{"f(a, b)", "v[1]", "T{1, 2}"}));
  EXPECT_EQ(split("s, \"a, \\\"b\", ','", 3), (Pieces{"s", "\"a, \\\"b\"", "','"}));
  // Angle brackets count only when that gives the expected number.
  EXPECT_EQ(split("p, std::pair<int, int>{1, 2}", 2), (Pieces{"p", "std::pair<int, int>{1, 2}"}));
  EXPECT_EQ(split("a < b, c > d", 2), (Pieces{"a < b", "c > d"}));
  EXPECT_EQ(split("x << 1, y >= 2", 2), (Pieces{"x << 1", "y >= 2"}));
  EXPECT_EQ(split("a, b, c", 2), std::nullopt);
}

TEST(ArgumentText, DropsTheLastArgument) {
  EXPECT_EQ(without_last_argument("ok, \"message, with a comma\""), "ok");
  EXPECT_EQ(without_last_argument("std::is_same_v<A, B>, \"m\""), "std::is_same_v<A, B>");
  EXPECT_EQ(without_last_argument("ok"), "ok");
}

}  // namespace
