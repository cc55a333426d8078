// Tests of the thread count: option, variable, processors.
#include "test_runner/options/thread_count.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner_test_support.hpp"

namespace vesk::test_runner {
namespace {

using cli_tests::environment_with;
using cli_tests::panic_message;

// Checks how resolve_thread_count settles on a number: the option first, then the
// VESK_TEST_THREADS variable, then a fallback of at least 1. A variable that is text but not a
// positive integer ends in a panic, whose message is caught and compared. With the option set the
// variable is not judged at all, so 3 beside the value x gives 3.
TEST(ThreadCount, OptionWinsOverTheVariable) {
  RunOptions options;
  options.test_threads = 3;
  EXPECT_EQ(resolve_thread_count(options, environment_with({{"VESK_TEST_THREADS", "x"}})), 3u);
}

TEST(ThreadCount, VariableIsAPositiveDecimalNumber) {
  EXPECT_EQ(resolve_thread_count({}, environment_with({{"VESK_TEST_THREADS", "5"}})), 5u);
  EXPECT_EQ(resolve_thread_count({}, environment_with({{"VESK_TEST_THREADS", "+12"}})), 12u);
  // Spaces are not trimmed, and zero is refused like any malformed text. The last value is 2 to
  // the power 64, one more than 64 bits can hold.
  for (const std::string value : {"0", "x", "", "-1", " 2", "2 ", "1.5", "18446744073709551616"}) {
    SCOPED_TRACE(value);
    const auto message = panic_message([&] {
      (void)resolve_thread_count({}, environment_with({{"VESK_TEST_THREADS", value}}));
    });
    EXPECT_EQ(message, "VESK_TEST_THREADS is `" + value + "`, should be a positive integer.");
  }
}

TEST(ThreadCount, FallsBackToTheAvailableProcessors) {
  const std::size_t unset = resolve_thread_count({}, Environment{});
  EXPECT_GE(unset, 1u);
  // The byte FF never occurs in UTF-8, so this value must give the same count as no variable, not
  // a panic.
  EXPECT_EQ(resolve_thread_count({}, environment_with({{"VESK_TEST_THREADS", "\xFF"}})), unset)
      << "a value that is not text counts as unset";
}

}  // namespace
}  // namespace vesk::test_runner
