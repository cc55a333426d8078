// Tests of a small piece of arithmetic: one that passes, one that expects a
// failure.
#include <vesk/test.hpp>

namespace {

int divide(int dividend, int divisor) {
  VESK_ASSERT(divisor != 0, "division by zero");
  return dividend / divisor;
}

}  // namespace

VESK_TEST(arithmetic, divides) {
  VESK_ASSERT_EQ(divide(7, 2), 3);
  VESK_ASSERT_NE(divide(-7, 2), -4);
}

VESK_TEST(arithmetic, refuses_a_zero_divisor, vesk::should_panic("division by zero")) {
  divide(1, 0);
}
