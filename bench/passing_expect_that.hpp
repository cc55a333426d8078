// The body that bench/expect_that.sh times under both runners: a number of
// passing EXPECT_THAT (VESK_BENCH_MATCHES, default 1,000,000), each matching
// a vector of three numbers element by element.
#pragma once

#include <gmock/gmock.h>

#include <cstdlib>
#include <vector>

inline void passing_expect_thats() {
  const char* configured = std::getenv("VESK_BENCH_MATCHES");
  const int count = configured != nullptr ? std::atoi(configured) : 1'000'000;
  std::vector<int> values(3);
  for (int i = 0; i < count; ++i) {
    values = {i, i + 1, i + 2};
    EXPECT_THAT(values, ::testing::ElementsAre(i, i + 1, i + 2));
  }
}
