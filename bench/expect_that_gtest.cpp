// Passing EXPECT_THAT inside a GoogleTest test; its twin under the runner is
// expect_that_vesk.cpp.
#include <gtest/gtest.h>

#include "passing_expect_that.hpp"

TEST(bench, passing_expect_that) {
  passing_expect_thats();
}
