// Colour sequences read from the terminal description: padding instructions
// never reach the report.
#include "test_runner/report/terminal_colour.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vesk::test_runner {
namespace {

TEST(TerminalColour, PaddingInstructionsAreTakenOut) {
  const struct {
    std::string_view capability;
    std::string_view expected;
  } cases[] = {
      {"\x1b[m\x0f$<2>", "\x1b[m\x0f"},
      {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
      {"$<5>\x1b[K$<3>", "\x1b[K"},
      {"a$<1.5*>b$<2/>c$<10*/>d$<3/*>e", "abcde"},
      {"$<.5>x$<7.>", "x"},
      {"\x1b[31m", "\x1b[31m"},
      // Not a padding instruction: kept as written.
      {"$<>", "$<>"},
      {"$<x>", "$<x>"},
      {"$<2", "$<2"},
      {"$<2**>", "$<2**>"},
      {"$<2 >", "$<2 >"},
      {"$2>", "$2>"},
      {"$$<2>", "$"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(without_padding(c.capability), c.expected) << c.capability;
  }
}

TEST(TerminalColour, PaddedDescriptionPaintsWithoutPadding) {
  // The reset of vt100 carries "$<2>"; vt100 has no colours, so only the
  // reset follows the word.
  const Palette palette = Palette::from_terminal("vt100");
  ASSERT_TRUE(palette.enabled());
  EXPECT_EQ(palette.paint("ok", Colour::green), "ok\x1b[m\x0f");
}

}  // namespace
}  // namespace vesk::test_runner
