// Finding a macro call's start from its closing parenthesis, in source files
// written here: the call's own name wins over calls inside or before it, and
// literals and comments do not count; anything else leaves the position.
#include "rt/failures/macro_call_start.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace vesk::rt {
namespace {

struct Case {
  const char* what;
  const char* source;  // '@' marks the closing parenthesis given
  unsigned line;       // the start expected, or 0 for the position unchanged
  unsigned column;
};

TEST(MacroCallStart, FindsTheCallThatEndsAtTheParenthesis) {
  const Case cases[] = {
      {"one line", "  VESK_CHECK(x == 1@;\n", 1, 3},
      {"after other calls", "  VESK_CHECK(a);\n  VESK_CHECK_EQ(f(1), g(2)@;\n", 2, 3},
      {"over lines", "x();\n\tVESK_CHECK_EQ(\n      1,\n      2@;\n", 2, 2},
      {"a call inside it", "VESK_CHECK(VESK_INNER(1) == 2@;\n", 1, 1},
      {"literals and comments", "  VESK_CHECK_EQ(s, \")VESK_X(\" /* ) */, ')'@;\n", 1, 3},
      {"a space before the parenthesis", "VESK_CHECK (1@;\n", 1, 1},
      {"wrapped in the program's own macro", "  MY_CHECK(1@;\n", 0, 0},
      {"not a parenthesis", "  VESK_CHECK(1);@\n", 0, 0},
  };
  for (const Case& c : cases) {
    std::string source = c.source;
    const std::size_t mark = source.find('@');
    source[mark] = ')';
    const std::string path = testing::TempDir() + "macro_call_start_" + std::to_string(getpid()) +
                             "_" + std::to_string(&c - cases) + ".cpp";
    std::ofstream(path) << source;
    const std::size_t line_start = source.rfind('\n', mark);
    const FailurePlace end{
        path, static_cast<unsigned>(1 + std::count(source.begin(), source.begin() + mark, '\n')),
        static_cast<unsigned>(line_start == std::string::npos ? mark + 1 : mark - line_start)};
    const FailurePlace found = macro_call_start(end);
    EXPECT_EQ(found.file, end.file) << c.what;
    if (c.line == 0) {
      EXPECT_EQ(found.line, end.line) << c.what;
      EXPECT_EQ(found.column, end.column) << c.what;
    } else {
      EXPECT_EQ(found.line, c.line) << c.what;
      EXPECT_EQ(found.column, c.column) << c.what;
    }
    std::remove(path.c_str());
  }
}

TEST(MacroCallStart, AFileThatCannotBeReadLeavesThePosition) {
  const FailurePlace end{"/nonexistent/dir/test.cpp", 4, 20};
  const FailurePlace found = macro_call_start(end);
  EXPECT_EQ(found.line, 4U);
  EXPECT_EQ(found.column, 20U);
}

}  // namespace
}  // namespace vesk::rt
