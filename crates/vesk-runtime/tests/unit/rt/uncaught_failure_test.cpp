// Failures no frame catches end the process with status 101, after the hook
// has written the failing thread's captured output.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

#include "failure_capture.hpp"
#include "rt/failures/panic.hpp"
#include "rt/output/capture.hpp"
#include "rt/output/capture_file.hpp"
#include "rt/output/print.hpp"
#include "rt/process.hpp"

namespace {

// Checks how the process ends when a failure finds no frame to catch it, and how a standard
// exception reads once a frame does catch it. The cases that exit run in death-test children. This
// helper sets the hook and the capture before it panics, since both must be in place when the
// failure happens.
void panic_without_catching_frame() {
  vesk::rt::set_uncaught_failure_hook(&vesk::rt::flush_thread_capture_to_stdout);
  vesk::rt::set_thread_capture(std::make_shared<vesk::rt::CaptureBuffer>());
  vesk::rt::print("captured before the failure\n");
  vesk::rt::panic("nobody catches this");
}

// At one thread the capture file stays on descriptors 1 and 2 between
// tests: the failure's report still reaches standard error, whether it comes
// in a test or, on a thread of no test, between two.
void panic_at_the_descriptors_without_catching_frame(bool between_tests) {
  vesk::rt::set_uncaught_failure_hook(&vesk::rt::flush_thread_capture_to_stdout);
  vesk::rt::keep_capture_file_between_tests(true);
  auto buffer = std::make_shared<vesk::rt::CaptureBuffer>();
  if (!buffer->capture_descriptors()) std::_Exit(2);
  vesk::rt::set_thread_capture(buffer);
  (void)!::write(STDOUT_FILENO, "written before the failure\n", 27);
  if (between_tests) {
    buffer->release_descriptors();
    (void)buffer->close();
    vesk::rt::set_thread_capture(nullptr);
  }
  vesk::rt::panic("nobody catches this");
}

// Because of noexcept, the exception ends in std::terminate and never reaches the surrounding
// catch_unwind, so the installed terminate handler decides the exit status.
void fail_where_nothing_may_pass() noexcept {
  vesk::rt::panic("inside a no-throw function");
}

TEST(UncaughtFailureDeathTest, EndsTheProcessWithTheReportOnStandardError) {
  // The pattern is matched against standard error only, while the hook flushes the captured line
  // to standard output.
  EXPECT_EXIT(panic_without_catching_frame(), testing::ExitedWithCode(101),
              "panicked at .*\nnobody catches this\n");
}

TEST(UncaughtFailureDeathTest, AtTheDescriptorsTheReportReachesStandardError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool between_tests : {false, true}) {
    SCOPED_TRACE(between_tests ? "between tests" : "in a test");
    EXPECT_EXIT(panic_at_the_descriptors_without_catching_frame(between_tests),
                testing::ExitedWithCode(101), "panicked at .*\nnobody catches this\n");
  }
}

TEST(UncaughtFailureDeathTest, ExceptionThroughANoThrowFrameEndsWithStatus101) {
  EXPECT_EXIT(
      {
        vesk::rt::install_terminate_handler();
        (void)vesk::rt::catch_unwind([] { fail_where_nothing_may_pass(); });
      },
      testing::ExitedWithCode(101), "an exception reached a frame that lets none pass");
}

TEST(UncaughtFailure, ForeignExceptionsAreFailuresWithTheirText) {
  const auto failure =
      vesk::testing::capture_failure([] { throw std::runtime_error("disk on fire"); }).failure;
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->message, "uncaught exception of type `std::runtime_error`: disk on fire");
}

}  // namespace
