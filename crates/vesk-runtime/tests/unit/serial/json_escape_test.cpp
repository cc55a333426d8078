// The JSON string escape, character class by character class.
#include "test_runner/serial/json_escape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vesk::test_runner {
namespace {

using namespace std::string_view_literals;

// Checks JSON string escaping against pairs of input and expected text, then once more as a
// complete quoted string. Both functions under test append to a string the caller owns.
struct EscapeCase {
  std::string_view input;
  std::string_view expected;
};

TEST(JsonEscape, FollowsTheEscapeTable) {
  // The NUL case needs its sv suffix: built from a plain char pointer, the view would end at the
  // NUL and be empty.
  const EscapeCase cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"back\\slash", "back\\\\slash"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {"\x1b[31m", "\\u001b[31m"},
      {"\x01\x0b\x1f", "\\u0001\\u000b\\u001f"},
      {"\0"sv, "\\u0000"},
      {"\x7f", "\\u007f"},
      {" ~/", " ~/"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // Bytes that are no valid UTF-8 are not the escape's concern.
      {"\xff\x80", "\xff\x80"},
  };
  for (const EscapeCase& c : cases) {
    // Starting from a prefix shows in every case that existing text is kept.
    std::string out = "prefix:";
    append_json_escaped(out, c.input);
    EXPECT_EQ(out, "prefix:" + std::string(c.expected)) << "input: " << c.input;
  }
}

TEST(JsonEscape, StringAddsTheQuotes) {
  std::string out;
  // Slash, ampersand and angle brackets pass unchanged, as JSON does not require escaping them.
  append_json_string(out, "fixture::weird \"name\"\t\x1b \xc3\xa9/&<>");
  EXPECT_EQ(out, "\"fixture::weird \\\"name\\\"\\t\\u001b \xc3\xa9/&<>\"");
}

}  // namespace
}  // namespace vesk::test_runner
