// How failure reports show values, one row per kind of value.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>
#include <vesk/assert.hpp>

#include "test_api/value_texts_without_ostream.hpp"

namespace {

using vesk::detail::value_text;

// Checks the exact text value_text gives for values of many kinds. The small types declared ahead
// of the tests differ in how they can be printed: with no printer at all, through operator<<,
// through vesk_print, or as enumerations with and without an operator. Each printer stands in the
// namespace of its type, where argument-dependent lookup finds it. Pointers to live objects have a
// test of their own, as their text changes from run to run.
struct Opaque {
  bool operator==(const Opaque&) const = default;
};

struct Streamed {
  int id;
};
std::ostream& operator<<(std::ostream& out, const Streamed& value) {
  return out << "Streamed#" << value.id;
}

// The underlying type is a character type, so the expected `Colour(2)` also shows that the value
// is written as a number, not as the character with code 2.
enum class Colour : unsigned char { red = 1, green = 2 };
// An unscoped enumeration converts to int by itself and would stream as a bare -1; the expected
// text has the type's name around it.
enum Level { low = -1 };
enum Named { named_one = 1 };
// Named converts to int too, but this overload is an exact match and wins, so named_one shows as
// `named one` and not as a number.
std::ostream& operator<<(std::ostream& out, Named) {
  return out << "named one";
}

}  // namespace

namespace library {
// A type whose operator<< its user cannot add: printed through vesk_print.
struct Handle {
  int id;
};
// Handle has no operator<<, so the expected `handle 7` can only come from here.
void vesk_print(std::ostream& out, const Handle& handle) {
  out << "handle " << handle.id;
}
}  // namespace library

std::ostream& without_ostream::operator<<(std::ostream& out, const Streamed& value) {
  return out << "Streamed#" << value.id;
}
std::ostream& without_ostream::operator<<(std::ostream& out, Named) {
  return out << "named two";
}

namespace {

TEST(ValueText, ShowsEveryKindOfValue) {
  // Building a string from a null pointer is undefined, so this row needs to be told apart before
  // the text is read.
  const char* no_text = nullptr;
  char mutable_text[] = "mutable";
  // There is no closing zero, so the length has to come from the array type; a search for the end
  // would read past the third character.
  const char unterminated[3] = {'a', 'b', 'c'};
  // Eight elements more than the 32 that are shown, hence the `... 8 more` at the end of the
  // expected text.
  std::vector<int> forty(40);
  // Each element holds its index, so the text shows which ones were kept: the first 32, 0 to 31.
  for (std::size_t i = 0; i < forty.size(); ++i) forty[i] = static_cast<int>(i);
  // Each pair is the text produced, then the text expected. All the value_text calls run while
  // this table is built, before the first comparison.
  const std::vector<std::pair<std::string, std::string>> cases = {
      // text and characters
      {value_text(std::string("a \"quoted\"\tline\n")), "\"a \\\"quoted\\\"\\tline\\n\""},
      {value_text(std::string_view("back\\slash")), "\"back\\\\slash\""},
      {value_text("literal"), "\"literal\""},
      {value_text(no_text), "nullptr"},
      {value_text(static_cast<char*>(mutable_text)), "\"mutable\""},
      {value_text(unterminated), "\"abc\""},
      {value_text('x'), "x"},
      {value_text(L'c'), "99"},
      // numbers
      {value_text(true), "true"},
      {value_text(0.1 + 0.2), "0.30000000000000004"},
      {value_text(1.0f), "1"},
      {value_text(std::nan("")), "nan"},
      {value_text(std::uint8_t{200}), "200"},
      {value_text(std::int8_t{-5}), "-5"},
      {value_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {value_text(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      // containers, nested, cut after 32 elements
      {value_text(std::vector<std::string>{"a", "b"}), "[\"a\", \"b\"]"},
      {value_text(std::vector<std::vector<int>>{{1}, {}}), "[[1], []]"},
      {value_text(std::map<std::string, int>{{"a", 1}, {"b", 2}}), "{\"a\": 1, \"b\": 2}"},
      {value_text(std::array<int, 2>{1, 2}), "[1, 2]"},
      {value_text(forty),
       "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, "
       "24, 25, 26, 27, 28, 29, 30, 31, ... 8 more]"},
      {value_text(std::pair<int, std::string>{1, "one"}), "(1, \"one\")"},
      {value_text(std::tuple<int, double, char>{1, 2.5, 'c'}), "(1, 2.5, c)"},
      // standard vocabulary types
      {value_text(std::optional<std::vector<int>>{{1}}), "[1]"},
      {value_text(std::optional<int>{}), "nullopt"},
      {value_text(std::nullopt), "nullopt"},
      {value_text(std::variant<int, std::string>{std::string("held")}), "\"held\""},
      {value_text(std::chrono::milliseconds(150)), "150ms"},
      {value_text(std::chrono::duration<double>(1.5)), "1.5s"},
      {value_text(std::chrono::minutes(2)), "2min"},
      {value_text(std::chrono::duration<int, std::ratio<1, 3>>(1)), "1[1/3]s"},
      {value_text(std::byte{42}), "0x2a"},
      {value_text(std::byte{5}), "0x05"},
      {value_text(std::filesystem::path("a/b.txt")), "\"a/b.txt\""},
      {value_text(std::error_code(ENOENT, std::generic_category())),
       "generic:2 (No such file or directory)"},
      // pointers
      {value_text(nullptr), "nullptr"},
      {value_text(static_cast<int*>(nullptr)), "nullptr"},
      {value_text(std::unique_ptr<int>()), "nullptr"},
      // enumerations
      {value_text(Colour::green), "(anonymous namespace)::Colour(2)"},
      {value_text(low), "(anonymous namespace)::Level(-1)"},
      {value_text(named_one), "named one"},
      // the user's own types
      {value_text(Streamed{7}), "Streamed#7"},
      {value_text(library::Handle{7}), "handle 7"},
      {value_text(Opaque{}), "<value of type `(anonymous namespace)::Opaque`>"},
  };
  for (const auto& [shown, expected] : cases) EXPECT_EQ(shown, expected);
}

TEST(ValueText, PointersShowTheirAddress) {
  int value = 0;
  const std::string shown = value_text(&value);
  char expected[32];
  // The form of %p is left to the platform, so the expected text is made at run time. 32 bytes
  // hold a 64-bit address in hexadecimal: 2 for `0x`, 16 digits and the closing zero make 19.
  std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(&value));
  EXPECT_EQ(shown, expected);
}

// A test file need not include <ostream> for its values to show as they do
// where it is included.
TEST(ValueText, ShowsTheSameWhereTheFileHasNotIncludedOstream) {
  for (const auto& [shown, expected] : without_ostream::value_texts()) EXPECT_EQ(shown, expected);
}

}  // namespace
