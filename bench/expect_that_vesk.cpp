// Passing EXPECT_THAT inside a test of the runner, linked with
// vesk::gtest_interop; its twin under GoogleTest is expect_that_gtest.cpp.
#include <vesk/test.hpp>

#include "passing_expect_that.hpp"

VESK_TEST(bench, passing_expect_that) {
  passing_expect_thats();
}
