// Placeholder entry until the run loop lands.
#include "test_runner/runner.hpp"

namespace vesk::test_runner {
void test_main_static(std::span<const TestEntry>) {}
}  // namespace vesk::test_runner
