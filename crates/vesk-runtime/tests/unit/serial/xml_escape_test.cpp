// The junit attribute escape.
#include "test_runner/serial/xml_escape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vesk::test_runner {
namespace {

TEST(XmlAttributeEscape, EscapesMarkupWhiteSpaceAndWhatXmlCannotHold) {
  const struct {
    std::string_view input;
    std::string_view expected;
  } cases[] = {
      {"", ""},
      {"tests::amp_block_layouts_are_bijections", "tests::amp_block_layouts_are_bijections"},
      {"a & b", "a &amp; b"},
      {"<tag>", "&lt;tag>"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"it's", "it's"},
      {"two\nlines\n", "two&#xA;lines&#xA;"},
      {"&amp;", "&amp;amp;"},
      {"tab\there \xc3\xa9", "tab&#9;here \xc3\xa9"},
      {"cr\r\nlf", "cr&#xD;&#xA;lf"},
      // What XML 1.0 cannot hold, even as a reference, is written as text.
      {"esc\x1b[31m", "esc\\u{1b}[31m"},
      {std::string_view("nul\0", 4), "nul\\u{0}"},
      {"\x01\x08\x0b\x0c\x0e\x1f", "\\u{1}\\u{8}\\u{b}\\u{c}\\u{e}\\u{1f}"},
      {"\xef\xbf\xbe\xef\xbf\xbf", "\\u{fffe}\\u{ffff}"},
      // The neighbours of those stay: U+FFFD, U+FFFC, U+10000, DEL.
      {"\xef\xbf\xbd\xef\xbf\xbc\xf0\x90\x80\x80\x7f",
       "\xef\xbf\xbd\xef\xbf\xbc\xf0\x90\x80\x80\x7f"},
      // Bytes that are not UTF-8 become U+FFFD, one per invalid sequence.
      {"\xef\xbf", "\xef\xbf\xbd"},
      {"a\xffz\xc0\x80 &", "a\xef\xbf\xbdz\xef\xbf\xbd\xef\xbf\xbd &amp;"},
      {"\\u{1b}", "\\u{1b}"},
  };
  for (const auto& c : cases) {
    std::string out = "[";
    append_xml_attribute(out, c.input);
    EXPECT_EQ(out, std::string("[").append(c.expected)) << "input: " << c.input;
  }
}

}  // namespace
}  // namespace vesk::test_runner
