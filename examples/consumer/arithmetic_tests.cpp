// Tests of a small piece of arithmetic: one that passes, one that expects a
// failure, a fixture whose test has two sections, and a test per value.
#include <vesk/test.hpp>

namespace {

int divide(int dividend, int divisor) {
  VESK_ASSERT(divisor != 0, "division by zero");
  return dividend / divisor;
}

// Set up afresh for every run of a test: each section sees a total of 10.
struct Accumulator {
  int total = 10;
};

}  // namespace

VESK_TEST(arithmetic, divides) {
  VESK_ASSERT_EQ(divide(7, 2), 3);
  VESK_ASSERT_NE(divide(-7, 2), -4);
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
