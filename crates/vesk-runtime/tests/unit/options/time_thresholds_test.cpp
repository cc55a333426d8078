// Tests of reading one threshold variable: defaults, accepted forms, very long limits.
#include "test_runner/options/time_thresholds.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace vesk::test_runner {
namespace {

using namespace std::chrono_literals;

const TimeThreshold defaults{50ms, 100ms};

TEST(TimeThreshold, UnsetOrNotTextKeepsTheDefaults) {
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>("\xFF,1")}) {
    const TimeThreshold threshold = read_time_threshold("VESK_TEST_TIME_UNIT", value, defaults);
    EXPECT_EQ(threshold.warn, 50ms);
    EXPECT_EQ(threshold.critical, 100ms);
  }
}

TEST(TimeThreshold, ReadsMillisecondsWarnFirst) {
  const TimeThreshold threshold = read_time_threshold("V", std::string("+500,2000"), defaults);
  EXPECT_EQ(threshold.warn, 500ms);
  EXPECT_EQ(threshold.critical, 2000ms);
}

// Nanoseconds in 64 bits reach about 292 years; a longer limit stays at that
// end instead of wrapping to a negative time that every test would exceed.
TEST(TimeThreshold, LimitsBeyondTheDurationRangeSaturate) {
  const TimeThreshold largest =
      read_time_threshold("V", std::string("9223372036854,9223372036855"), defaults);
  EXPECT_EQ(largest.warn, 9223372036854ms);
  EXPECT_EQ(largest.critical, std::chrono::nanoseconds::max());
  const TimeThreshold huge =
      read_time_threshold("V", std::string("18446744073709551615,18446744073709551615"), defaults);
  EXPECT_EQ(huge.warn, std::chrono::nanoseconds::max());
  EXPECT_EQ(huge.critical, std::chrono::nanoseconds::max());
}

}  // namespace
}  // namespace vesk::test_runner
