// The junit attribute escape.
#include "test_runner/serial/xml_escape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vesk::test_runner {
namespace {

// Checks the escape for XML attribute values row by row, including that text already escaped is
// escaped again and that tabs and non-ASCII bytes pass through.
TEST(XmlAttributeEscape, EscapesOnlyAmpersandLessThanQuoteAndLineFeed) {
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
      {"tab\there \xc3\xa9", "tab\there \xc3\xa9"},
  };
  for (const auto& c : cases) {
    // Starts out non-empty to show that append_xml_attribute adds to the string and keeps what it
    // held.
    std::string out = "[";
    append_xml_attribute(out, c.input);
    EXPECT_EQ(out, "[" + std::string(c.expected)) << "input: " << c.input;
  }
}

}  // namespace
}  // namespace vesk::test_runner
