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

// An operand of a comparison in a report reads as one when it is written in
// parentheses where an operator outside its brackets binds as loosely.
TEST(ArgumentText, TellsOperandsThatNeedParentheses) {
  const struct {
    const char* text;
    bool looser;
  } cases[] = {
      {"1 < 2", true},
      {"a<b", true},
      {"x >= y", true},
      {"a == b", true},
      {"a != b", true},
      {"flags & mask", true},
      {"a && b", true},
      {"a | b", true},
      {"ok ? 1 : 2", true},
      {"n = 3", true},
      {"x >>= 1", true},
      {"split(\"a b\").size()", false},
      {"std::vector<std::string>{\"x\"}", false},
      {"static_cast<int>(x) + 1", false},
      {"x << 1", false},
      {"x >> 1", false},
      {"p->size()", false},
      {"!done", false},
      {"*&value", false},
      {"f(a < b, c == d)", false},
      {"\"a == b\"", false},
      {"'<'", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vesk::test_runner::binds_looser_than_comparison(c.text), c.looser) << c.text;
  }
}

TEST(ArgumentText, DropsTheLastArgument) {
  EXPECT_EQ(without_last_argument("ok, \"message, with a comma\""), "ok");
  EXPECT_EQ(without_last_argument("std::is_same_v<A, B>, \"m\""), "std::is_same_v<A, B>");
  EXPECT_EQ(without_last_argument("ok"), "ok");
}

}  // namespace
