// Captured output as CDATA on one line.
#include "test_runner/serial/cdata.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vesk::test_runner {
namespace {

TEST(Cdata, TransformsCapturedOutput) {
  const struct {
    std::string_view input;
    std::string_view expected;
  } cases[] = {
      {"", "<![CDATA[]]>"},
      {"plain", "<![CDATA[plain]]>"},
      {"x\n", "<![CDATA[x]]>&#xA;<![CDATA[]]>"},
      {"\n\n", "<![CDATA[]]>&#xA;&#xA;<![CDATA[]]>"},
      {"\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
      {"a\n\n\nb", "<![CDATA[a]]>&#xA;&#xA;&#xA;<![CDATA[b]]>"},
      {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
      {"]]>", "<![CDATA[]]]]><![CDATA[>]]>"},
      {"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
      {"<?", "<![CDATA[<]]><![CDATA[?]]>"},
      {"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
      {"a]]>\n<?b", "<![CDATA[a]]]]><![CDATA[>]]>&#xA;<![CDATA[<]]><![CDATA[?b]]>"},
      {"<tag>&amp;", "<![CDATA[<tag>&amp;]]>"},
      {"about to fail\n\nthread 'fixture::fails' panicked\n",
       "<![CDATA[about to fail]]>&#xA;&#xA;<![CDATA[thread 'fixture::fails' "
       "panicked]]>&#xA;<![CDATA[]]>"},
      // Invalid UTF-8 is replaced before anything else.
      {"bad \xff byte", "<![CDATA[bad \xef\xbf\xbd byte]]>"},
      // Output that itself spells the start of a section just before a line
      // feed keeps every one of its characters.
      {"<![CDATA[\nx", "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[x]]>"},
      // What XML 1.0 cannot hold becomes visible text; tab and carriage
      // return stay as they are.
      {"\x1b[32mok\x1b[0m\n", "<![CDATA[\\u{1b}[32mok\\u{1b}[0m]]>&#xA;<![CDATA[]]>"},
      {std::string_view("a\0b\x7f", 4), "<![CDATA[a\\u{0}b\x7f]]>"},
      {"t\tr\r\x0b", "<![CDATA[t\tr\r\\u{b}]]>"},
      {"\xef\xbf\xbf]]>\xef\xbf\xbe", "<![CDATA[\\u{ffff}]]]]><![CDATA[>\\u{fffe}]]>"},
      {"\x1b\n\x1b", "<![CDATA[\\u{1b}]]>&#xA;<![CDATA[\\u{1b}]]>"},
      // An invalid sequence is replaced first, so nothing of it is taken for
      // U+FFFF.
      {"\xef\xbf", "<![CDATA[\xef\xbf\xbd]]>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_cdata(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(Cdata, AppendsAfterExistingText) {
  std::string out = "<system-out>";
  append_cdata(out, "ok\n");
  EXPECT_EQ(out, "<system-out><![CDATA[ok]]>&#xA;<![CDATA[]]>");
}

}  // namespace
}  // namespace vesk::test_runner
