// The assertions of <vesk/assert.hpp>: how values are shown, how integers
// compare, and the report a failed assertion leaves at its own line.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>
#include <vesk/assert.hpp>

#include "failure_capture.hpp"

namespace {

using vesk::detail::value_text;

// This type has equality but no stream operator, so value_text has no text to show for it and
// names the type instead.
struct Opaque {
  bool operator==(const Opaque&) const = default;
};

struct Streamed {
  int id;
};
// Argument-dependent lookup finds this operator because it sits in the same namespace as Streamed.
// Moved elsewhere, it would be out of reach of the templates in the header.
std::ostream& operator<<(std::ostream& out, const Streamed& value) {
  return out << "Streamed#" << value.id;
}

TEST(Assertions, ShowValuesSoDifferencesAreVisible) {
  // A null text pointer is shown as the bare word nullptr. Real text gets quotes, so the two
  // cannot be mistaken for each other.
  const char* no_text = nullptr;
  char mutable_text[] = "mutable";
  // Each pair holds what value_text gave and the text expected. Strings are quoted and escaped,
  // the char is shown bare, and 8-bit integers appear as numbers, so uint8_t 200 gives 200 and not
  // a character.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {value_text(std::string("a \"quoted\"\tline\n")), "\"a \\\"quoted\\\"\\tline\\n\""},
      {value_text(std::string_view("back\\slash")), "\"back\\\\slash\""},
      {value_text("literal"), "\"literal\""},
      {value_text(no_text), "nullptr"},
      {value_text(static_cast<char*>(mutable_text)), "\"mutable\""},
      {value_text(true), "true"},
      {value_text(0.1 + 0.2), "0.30000000000000004"},
      {value_text(1.0f), "1"},
      {value_text(std::uint8_t{200}), "200"},
      {value_text(std::int8_t{-5}), "-5"},
      {value_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {value_text('x'), "x"},
      {value_text(Streamed{7}), "Streamed#7"},
      {value_text(Opaque{}), "<value of type `(anonymous namespace)::Opaque`>"},
  };
  for (const auto& [shown, expected] : cases) EXPECT_EQ(shown, expected);
}

TEST(Assertions, IntegersCompareByValueWhateverTheirSignedness) {
  using vesk::detail::values_equal;
  // The built-in == would convert -1 to unsigned, giving 4294967295 for a 32-bit int, and call the
  // two equal.
  EXPECT_FALSE(values_equal(-1, 4294967295u));
  EXPECT_FALSE(values_equal(std::int64_t{-1}, std::numeric_limits<std::uint64_t>::max()));
  EXPECT_TRUE(values_equal(std::size_t{3}, 3));
  EXPECT_TRUE(values_equal(std::string("a"), "a"));
  // Floating-point values are compared exactly, without a tolerance.
  EXPECT_FALSE(values_equal(0.1 + 0.2, 0.3));
}

TEST(Assertions, ReportTheStandardFormThenTheMessageAtTheAssertion) {
  int line = 0;
  struct Case {
    std::function<void()> assertion;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[&] {
         // __LINE__ is the line of this assignment, so adding 1 names the assertion below it. The
         // two lines must stay adjacent here and in the other cases.
         line = __LINE__ + 1;
         VESK_ASSERT(1 > 2);
       },
       "assertion failed: 1 > 2"},
      {[&] {
         line = __LINE__ + 1;
         VESK_ASSERT(1 > 2, "while counting");
       },
       "assertion failed: 1 > 2\nwhile counting"},
      {[&] {
         line = __LINE__ + 1;
         VESK_ASSERT_EQ(std::string("a"), "b");
       },
       "assertion `left == right` failed\n  left: \"a\"\n right: \"b\""},
      {[&] {
         line = __LINE__ + 1;
         VESK_ASSERT_NE(3, 3u, std::string("twice"));
       },
       "assertion `left != right` failed\n  left: 3\n right: 3\ntwice"},
  };
  for (const Case& c : cases) {
    const auto captured = vesk::testing::capture_failure(c.assertion);
    ASSERT_TRUE(captured.failure.has_value());
    EXPECT_EQ(captured.failure->message, c.message);
    const std::string place =
        "panicked at crates/vesk-runtime/tests/unit/run/assertions_test.cpp:" +
        std::to_string(line) + ":";
    EXPECT_NE(captured.report.find(place), std::string::npos) << captured.report;
  }
}

TEST(Assertions, PassingAssertionsEvaluateEachOperandOnce) {
  int evaluations = 0;
  // It counts its own calls. A macro that evaluated an operand twice would push the total past 3.
  auto next = [&] { return ++evaluations; };
  const auto captured = vesk::testing::capture_failure([&] {
    VESK_ASSERT(next() == 1);
    VESK_ASSERT_EQ(next(), 2);
    VESK_ASSERT_NE(next(), 0);
  });
  EXPECT_FALSE(captured.failure.has_value()) << captured.report;
  EXPECT_EQ(evaluations, 3);
}

}  // namespace
