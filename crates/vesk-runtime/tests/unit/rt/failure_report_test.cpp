// The failure report: its exact text, its location, the thread name it shows,
// and where it goes while capture is on.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "failure_capture.hpp"
#include "rt/checked.hpp"
#include "rt/output/print.hpp"
#include "rt/threads/thread.hpp"
#include "rt/threads/thread_identity.hpp"

namespace {

// Checks what a failure leaves behind: the report text, the thread name and location in it, the
// buffer that output lands in, and the value that join returns. The first test formats a report
// directly. The others do their work on spawned threads and read the locals those threads wrote
// only after join, which keeps the reads free of races.
TEST(FailureReport, FormatsHeaderLocationAndMessage) {
  const vesk::rt::SourceLocation here = vesk::rt::SourceLocation::current();
  const std::string text =
      vesk::rt::format_failure_report("tests::x", 4242, here, "first line\nsecond line");
  const std::string expected = "\nthread 'tests::x' (4242) panicked at " +
                               std::string(here.file_name()) + ":" + std::to_string(here.line()) +
                               ":" + std::to_string(here.column()) + ":\nfirst line\nsecond line\n";
  EXPECT_EQ(text, expected);
  // File paths are relative to the repository root.
  EXPECT_EQ(std::string(here.file_name()),
            "crates/vesk-runtime/tests/unit/rt/failure_report_test.cpp");
}

TEST(FailureReport, OverflowIsLocatedAtTheFailingOperationOnANamedThread) {
  std::string report;
  int expected_line = 0;
  // The name is longer than the 15 bytes Linux keeps for a thread, so a full match shows that the
  // report does not take it from the kernel.
  auto thread = vesk::rt::spawn_or_fail({"a::very_long_thread_name_beyond_fifteen", 0}, [&] {
    auto captured = vesk::testing::capture_failure([&] {
      // Adding one names the line of the checked_add call, so the two lines must stay adjacent.
      expected_line = __LINE__ + 1;
      (void)vesk::rt::checked_add(65535, 1);
    });
    report = captured.report;
  });
  // capture_failure has already caught the failure inside the thread, which leaves join nothing to
  // return.
  EXPECT_FALSE(thread.join().has_value());
  // Thread id and column are matched as digits because they vary, and the backtrace note may be
  // absent.
  const std::regex shape(
      "\nthread 'a::very_long_thread_name_beyond_fifteen' \\(([0-9]+)\\) panicked at "
      "crates/vesk-runtime/tests/unit/rt/failure_report_test\\.cpp:" +
      std::to_string(expected_line) +
      ":[0-9]+:\nattempt to add with overflow\n"
      "(note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n)?");
  EXPECT_TRUE(std::regex_match(report, shape)) << report;
}

TEST(FailureReport, UnnamedThreadsAreShownAsUnnamed) {
  std::string name;
  vesk::rt::spawn_or_fail({}, [&] { name = vesk::rt::current_thread_name(); }).join();
  EXPECT_EQ(name, "<unnamed>");
}

TEST(FailureReport, ChildThreadsInheritTheCaptureBufferWhenAsked) {
  vesk::rt::set_capture_inheritance(true);
  // The inner join makes the child finish printing before the capture is read.
  const auto captured = vesk::testing::capture_failure(
      [] { vesk::rt::spawn_or_fail({}, [] { vesk::rt::print("from the child\n"); }).join(); });
  vesk::rt::set_capture_inheritance(false);
  EXPECT_EQ(captured.report, "from the child\n");
}

TEST(FailureReport, ThreadFailureIsReturnedByJoin) {
  auto thread = vesk::rt::spawn_or_fail({}, [] {
    // The thread gets a buffer of its own, so the expected failure's report stays out of the test
    // program's output.
    auto buffer = std::make_shared<vesk::rt::CaptureBuffer>();
    vesk::rt::set_thread_capture(buffer);
    vesk::rt::panic("inside");
  });
  const auto failure = thread.join();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->message, "inside");
}

}  // namespace
