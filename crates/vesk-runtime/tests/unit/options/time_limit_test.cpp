// Tests of reading a time limit in seconds: what is read, and what is refused
// however many digits it has.
#include "test_runner/options/time_limit.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_runner/options/ci_settings.hpp"

namespace vesk::test_runner {
namespace {

using std::chrono::nanoseconds;

TEST(TimeLimit, ReadsSecondsWithFractionsUpToAYear) {
  const struct {
    const char* text;
    nanoseconds limit;
  } cases[] = {
      {"2", nanoseconds(2'000'000'000)},
      {"0.5", nanoseconds(500'000'000)},
      {"0.0000000019", nanoseconds(1)},
      {"31536000", nanoseconds(31'536'000'000'000'000)},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.text);
    const auto parsed = parse_time_limit(std::string(one.text));
    ASSERT_TRUE(std::holds_alternative<std::optional<nanoseconds>>(parsed));
    EXPECT_EQ(std::get<std::optional<nanoseconds>>(parsed), one.limit);
  }
}

TEST(TimeLimit, ValuesPastAYearOrNotDecimalAreRefusedWithoutOverflow) {
  for (const char* text : {"+1", "31536001", "10000000000", "9223372036854775808",
                           "99999999999999999999999999999999.5"}) {
    SCOPED_TRACE(text);
    const auto parsed = parse_time_limit(std::string(text));
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_EQ(std::get<std::string>(parsed), std::string("VESK_TEST_TIMEOUT is `") + text +
                                                 "`, should be a positive number of seconds");
  }
}

// The outer limit is the CI engine's own: a value too large sets no deadline
// and stops nothing.
TEST(TimeLimit, AnOuterLimitTooLargeSetsNoDeadline) {
  Environment environment;
  environment.bazel_test_timeout = "10000000000";
  const auto settings = read_ci_settings(environment);
  ASSERT_TRUE(std::holds_alternative<CiSettings>(settings));
  EXPECT_FALSE(std::get<CiSettings>(settings).run_timeout);
}

}  // namespace
}  // namespace vesk::test_runner
