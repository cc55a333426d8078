// The count variable of the many-tests fixture, which the scale runs rely on:
// a bad value is refused rather than read as some other count.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::run;

// Starts the many-tests fixture with different values of its count variable and checks how each is
// read. A refused value must leave standard output empty, give one error line quoting the value,
// and end with status 101 and no signal. An accepted value shows up in the "running N tests" line.
TEST(ManyFixture, BadCountIsRefusedWithOneErrorLine) {
  const std::string start = "error: VESK_MANY_TESTS must be a number of tests from 0 to 1000000 ";
  const struct {
    std::string value;
    std::string err;
  } cases[] = {
      {"-1", start + "(was \"-1\"): invalid digit found in string\n"},
      {"abc", start + "(was \"abc\"): invalid digit found in string\n"},
      {"12x", start + "(was \"12x\"): invalid digit found in string\n"},
      {" 5", start + "(was \" 5\"): invalid digit found in string\n"},
      {"", start + "(was \"\"): cannot parse integer from empty string\n"},
      {"1000001", start + "(was \"1000001\"): number too large to fit in target type\n"},
      {"99999999999999999999",
       start + "(was \"99999999999999999999\"): number too large to fit in target type\n"},
  };
  // 1000001 is one above the limit and 99999999999999999999 does not fit 64 bits; both get the
  // same "too large" text.
  for (const auto& c : cases) {
    const Completed done = run({"vesk-runner-many", {}, {{"VESK_MANY_TESTS", c.value}}});
    EXPECT_EQ(done.err, c.err) << c.value;
    EXPECT_EQ(done.out, "") << c.value;
    EXPECT_EQ(done.status, 101) << c.value;
    EXPECT_EQ(done.signal, 0) << c.value;
  }
}

// Without a value the count is 1000. A leading plus sign and leading zeros are accepted, and 007
// is read as 7.
TEST(ManyFixture, GoodCountOrTheDefault) {
  const struct {
    std::optional<std::string> value;
    std::string running;
  } cases[] = {
      {std::nullopt, "\nrunning 1000 tests\n"},
      {"0", "\nrunning 0 tests\n"},
      {"+2", "\nrunning 2 tests\n"},
      {"007", "\nrunning 7 tests\n"},
  };
  for (const auto& c : cases) {
    const Completed done = run({"vesk-runner-many", {"-q"}, {{"VESK_MANY_TESTS", c.value}}});
    // Only the start is compared, as it already shows the count.
    EXPECT_TRUE(done.out.starts_with(c.running)) << done.out;
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.status, 0);
  }
}

}  // namespace
