// The suite under GoogleTest.
#include <gtest/gtest.h>

#define SUITE_TEST(suite, name) TEST(suite, name)
// A failure returns from the enclosing function, which must return void.
#define SUITE_ASSERT(condition) ASSERT_TRUE(condition)
#define SUITE_ASSERT_EQ(left, right) ASSERT_EQ(left, right)

#include "suite_tests.inc"
