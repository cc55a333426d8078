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
