// Tests of a small piece of arithmetic: one that passes, one that expects a
// failure, a fixture whose test has two sections, and a test per value; and
// one of the log the program shares with its shared library of tests.
#include <stdexcept>
#include <vesk/test.hpp>

#include "shared_log.hpp"

namespace {

int divide(int dividend, int divisor) {
  VESK_ASSERT(divisor != 0, "division by zero");
  return dividend / divisor;
}

double mean(int a, int b) {
  if (a < 0 || b < 0) throw std::domain_error("negative sample");
  return (a + b) / 2.0;
}

// Made afresh for every run of a test: each run starts from a total of 10.
struct Accumulator {
  int total = 10;
};

}  // namespace

VESK_TEST(arithmetic, divides) {
  for (const int dividend : {7, -7, 0}) {
    VESK_CONTEXT("dividend", dividend);  // names the row in a failure report
    VESK_CHECK_EQ(divide(dividend, 2) * 2 + dividend % 2, dividend);
  }
  VESK_CHECK_NE(divide(-7, 2), -4);
  VESK_CHECK_NEAR(mean(1, 2), 1.5, 1e-12);
  VESK_CHECK_THROWS(mean(-1, 2), std::domain_error, "negative");
}

VESK_TEST(arithmetic, refuses_a_zero_divisor, vesk::should_panic("division by zero")) {
  divide(1, 0);
}

VESK_TEST_F(Accumulator, divides_its_total) {
  total += 2;
  VESK_SECTION("by two") {
    VESK_ASSERT_EQ(divide(total, 2), 6);
  }
  VESK_SECTION("by itself") {
    VESK_ASSERT_EQ(divide(total, total), 1);
  }
}

VESK_TEST_P(arithmetic, divides_by_one, {-7, 0, 7}) {
  VESK_ASSERT_EQ(divide(param, 1), param);
}

VESK_TEST(arithmetic, shares_one_log_with_the_library) {
  vesk::shared<SharedLog>().lines.push_back("program");
  VESK_ASSERT_EQ(&text_library_log(), &vesk::shared<SharedLog>());
  VESK_ASSERT_EQ(text_library_log().lines.size(), 1U);
}

// A pattern named as one in mock_tests.cpp, with a body of its own: each
// file's instantiation runs its own.
VESK_PATTERN_P(parity, holds) {
  VESK_ASSERT_EQ(param % 2, 0);
}
VESK_INSTANTIATE_P(even, parity, {2});
