// One test with many failing checks (VESK_BENCH_FAILURES, default 10,000):
// how long the test and its report take, and how much memory they need,
// measured by bench/many_failures.sh.
#include <cstdlib>
#include <string>
#include <vesk/test.hpp>

VESK_TEST(bench, many_failing_checks) {
  const char* configured = std::getenv("VESK_BENCH_FAILURES");
  const int failures = configured != nullptr ? std::atoi(configured) : 10'000;
  for (int i = 0; i < failures; ++i) {
    VESK_CONTEXT("check", i);
    VESK_CHECK_EQ(i, i + 1);
  }
}
