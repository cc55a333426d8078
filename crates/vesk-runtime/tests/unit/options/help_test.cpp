// Tests of the help: the whole text against its golden copy, and the row layout rules.
#include "test_runner/options/help.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runner_test_support.hpp"
#include "test_runner/options/command_line.hpp"

namespace vesk::test_runner {
namespace {

using cli_tests::describe;
using cli_tests::environment_with;
using cli_tests::parse;

// Checks the help output from two sides: through the command-line parser, which must answer with
// the ShowHelp alternative of its result, and through option_row, which lays out a single option.
// The parser tests go from an argument list to that variant and compare its text, either whole or
// by its opening lines. The row test builds option specs by hand and compares the rendered rows
// exactly, so every space and line break counts. The empty environment declared here serves the
// tests that need no variables.
const Environment no_variables{};

std::string read_file(const std::string& path) {
  // Binary mode keeps line endings as they are stored; text mode could translate them on some
  // platforms and upset the byte comparison.
  std::ifstream file(path, std::ios::binary);
  // ASSERT_TRUE returns without a value, so it cannot be used in a function that returns a string.
  // A file that fails to open is reported with its path, and the caller goes on to compare.
  EXPECT_TRUE(file) << path;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TEST(CommandLineHelp, MatchesTheGoldenTextByteForByte) {
  const std::string golden =
      read_file(std::string(VESK_SOURCE_DIR) + "/crates/vesk-runtime/tests/golden/help.txt");
  const ParsedCommandLine parsed = parse({"--help"}, no_variables);
  const auto* help = std::get_if<ShowHelp>(&parsed);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->text, golden);
}

TEST(CommandLineHelp, WinsOverEveryCheckAfterSyntax) {
  // Help must come back even beside values such as a thread count of 0 or a seed of x, and with
  // the seed variable set to x as well. If a complaint about one of them came first, get_if would
  // return null. In `-qh` the help flag shares one argument with another short flag.
  const std::vector<std::vector<std::string>> cases = {
      {"-h"},
      {"filter", "-qh"},
      {"--help", "--color=blue", "--test-threads=0", "--format=json"},
      {"--help", "-Z", "unstable-options", "--fail-fast"},
      {"--help", "--include-ignored", "--ignored", "--shuffle-seed", "x"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(describe(args));
    const ParsedCommandLine parsed =
        parse(args, environment_with({{"VESK_TEST_SHUFFLE_SEED", "x"}}));
    const auto* help = std::get_if<ShowHelp>(&parsed);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(
        help->text.starts_with("Usage: vesk-gemm-e2e [OPTIONS] [FILTERS...]\n\nOptions:\n"));
  }
}

TEST(CommandLineHelp, UsageShowsTheProgramUnchangedOrDots) {
  // Here the program is the first element, and its inner space must appear unquoted in the usage
  // line. The parse helper used above is given just the arguments.
  const std::vector<std::string> args = {"./build/bin/a b", "--help"};
  const auto parsed = parse_command_line(args, no_variables);
  ASSERT_TRUE(std::holds_alternative<ShowHelp>(parsed));
  EXPECT_TRUE(std::get<ShowHelp>(parsed).text.starts_with(
      "Usage: ./build/bin/a b [OPTIONS] [FILTERS...]\n\nOptions:\n"));
  EXPECT_TRUE(help_text("...").starts_with("Usage: ... [OPTIONS] [FILTERS...]\n\nOptions:\n"));
}

TEST(CommandLineHelp, RowsFollowTheLayoutRules) {
  struct RowCase {
    std::string long_name;
    char short_name;
    std::string hint;
    std::string help;
    std::string row;
  };
  // Help text starts in column 24, so continuation lines begin with this many spaces. With 54
  // characters of text a row reaches 78.
  const std::string pad = "                        ";
  const std::string word60 = "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww";
  // Five words of nine letters, five spaces and four letters make 54. Adding one f turns the last
  // word into fffff and the line into 55, so that whole word moves down.
  const std::string line54 = "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee ffff";
  // The option part includes one trailing space. Eight spaces, two dashes, twelve letters and that
  // space make 23, so one more space reaches the text column. A thirteenth letter makes 24, and
  // the text moves to the next line while the trailing space stays.
  const std::vector<RowCase> cases = {
      // 23 characters are padded to 24; 24 go on a line of their own.
      {"abcdefghijkl", '\0', "", "x", "        --abcdefghijkl  x"},
      {"abcdefghijklm", '\0', "", "x", "        --abcdefghijklm \n" + pad + "x"},
      {"", 'x', "", "short only", "    -x                  short only"},
      {"", 'x', "V", "short with value", "    -x V                short with value"},
      {"long", 'l', "VALUE", "both", "    -l, --long VALUE    both"},
      {"abcdefghijklmnopq", '\0', "", "", "        --abcdefghijklmnopq \n" + pad},
      // White space around the text and empty lines vanish; words are re-joined.
      {"a", '\0', "", " \n\n  one   two\t three \n \n\nfour\n\n",
       "        --a             one two three\n" + pad + "four"},
      // A 54-character line stays whole; one more character wraps.
      {"a", '\0', "", line54, "        --a             " + line54},
      {"a", '\0', "", line54 + "f",
       "        --a             aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee\n" + pad +
           "fffff"},
      // A word longer than a row stands alone.
      {"a", '\0', "", "before " + word60 + " after",
       "        --a             before\n" + pad + word60 + "\n" + pad + "after"},
      // Width counts characters: 54 of them here, in 81 bytes.
      {"a", '\0', "",
       "xxxxxxxxxxxxxxxxxxxxxxxxxx \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
       "\u00e9\u00e9\u00e9",
       "        --a             xxxxxxxxxxxxxxxxxxxxxxxxxx \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
  };
  for (const RowCase& test : cases) {
    SCOPED_TRACE(test.help);
    const OptionSpec spec{OptionId::list, test.long_name, test.short_name, test.hint,
                          test.help,      false,          false,           false};
    EXPECT_EQ(option_row(spec), test.row);
  }
}

}  // namespace
}  // namespace vesk::test_runner
