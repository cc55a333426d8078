// The suite under the runner.
#include <vesk/test.hpp>

#define SUITE_TEST(suite, name) VESK_TEST(suite, name)
#define SUITE_ASSERT(condition) VESK_ASSERT(condition)
#define SUITE_ASSERT_EQ(left, right) VESK_ASSERT_EQ(left, right)

#include "suite_tests.inc"
