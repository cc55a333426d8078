// Running one test body: what decides its outcome besides the way the body
// ended (failures recorded by assertions and checks, skips), and where an
// escaping exception is reported.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vesk/assert.hpp>

#include "rt/output/capture.hpp"
#include "rt/threads/thread.hpp"
#include "test_runner/run/test_executor.hpp"

namespace {

using namespace vesk::test_runner;

// Runs small test bodies through the executor and checks the outcome, failure message, skip reason
// and captured output of the completed test. Each body is a plain function that fails, skips or
// throws in one particular way, and a helper wraps it in an entry with a fixed name and source
// position. Several bodies report success after a failure, which shows that recorded failures
// outweigh the returned status.
TestStatus swallows_an_assertion() {
  try {
    VESK_ASSERT_EQ(1, 2);
  } catch (...) {
  }
  return test_passed();
}

TestStatus fails_two_checks() {
  VESK_CHECK(false);
  VESK_CHECK_EQ(1, 2);
  return test_passed();
}

TestStatus fails_a_check_in_a_thread_it_starts() {
  // The check fails on the child thread, and the join below makes sure it has been recorded before
  // the body returns.
  vesk::rt::Thread child = vesk::rt::spawn_or_fail({}, [] { VESK_CHECK(1 > 2); });
  (void)child.join();
  return test_passed();
}

TestStatus skips() {
  // The skip leaves the body here, so the return below only satisfies the signature.
  VESK_SKIP("no accelerator");
  return test_passed();
}

TestStatus fails_then_skips() {
  // A check lets the body go on, so the skip is reached with a failure already recorded.
  VESK_CHECK(false);
  VESK_SKIP("no accelerator");
  return test_passed();
}

TestStatus throws() {
  throw std::runtime_error("disk full");
}

TestStatus throws_a_number() {
  throw 42;
}

// Expects no failure unless told otherwise. The position 7:12 set here is the one an escaping
// exception is reported at.
TestEntry entry(TestBody body, ExpectedFailure expected = ExpectedFailure::none()) {
  TestEntry entry;
  entry.name = "t";
  entry.body = body;
  entry.expected_failure = expected;
  entry.source_file = "src/t.cpp";
  entry.start_line = 7;
  entry.start_column = 12;
  return entry;
}

TEST(TestExecutor, RecordedFailuresFailTheTestWhateverTheBodyReturned) {
  // As in a run, the child thread's report joins the test's captured output.
  vesk::rt::set_capture_inheritance(true);
  for (const vesk::test_runner::TestBody body :
       {&swallows_an_assertion, &fails_two_checks, &fails_a_check_in_a_thread_it_starts}) {
    const CompletedTest result = execute_test(entry(body), {});
    EXPECT_EQ(result.outcome.kind, OutcomeKind::failed) << result.captured_output;
  }
  // The first failure is the test's failure message.
  const CompletedTest checks = execute_test(entry(&fails_two_checks), {});
  // The message holds the first failure alone, while the captured output also has the report of
  // the second check.
  EXPECT_EQ(checks.failure_message, "assertion failed: false");
  EXPECT_NE(checks.captured_output.find("expr: 1 == 2"), std::string::npos);
  // A test expecting a failure passes when one happened, even swallowed.
  for (const vesk::test_runner::TestBody body : {&swallows_an_assertion, &fails_two_checks}) {
    EXPECT_EQ(execute_test(entry(body, ExpectedFailure::any()), {}).outcome.kind,
              OutcomeKind::passed);
  }
  // The text needs to be only a part of the message, here "assertion failed: false".
  EXPECT_EQ(
      execute_test(entry(&fails_two_checks, ExpectedFailure::containing("false")), {}).outcome.kind,
      OutcomeKind::passed);
  // Turned off again so that the tests after this one do not run with inheritance.
  vesk::rt::set_capture_inheritance(false);
}

TEST(TestExecutor, ASkipMakesTheTestIgnoredUnlessItFailedBefore) {
  const CompletedTest skipped = execute_test(entry(&skips), {});
  EXPECT_EQ(skipped.outcome.kind, OutcomeKind::ignored);
  EXPECT_EQ(skipped.skip_reason, "no accelerator");
  // A skip is no failure and leaves no report in the output.
  EXPECT_EQ(skipped.captured_output, "");
  EXPECT_FALSE(skipped.exec_time);

  const CompletedTest failed = execute_test(entry(&fails_then_skips), {});
  EXPECT_EQ(failed.outcome.kind, OutcomeKind::failed);
  // The earlier failure wins, and the reason given by the later skip is dropped.
  EXPECT_FALSE(failed.skip_reason);
}

TEST(TestExecutor, AnEscapingExceptionIsReportedAtTheTest) {
  const CompletedTest std_exception = execute_test(entry(&throws), {});
  EXPECT_EQ(std_exception.failure_message,
            "uncaught exception of type `std::runtime_error`: disk full");
  // A thrown exception carries no source position, so the report names the entry's file, line and
  // column.
  EXPECT_NE(std_exception.captured_output.find("panicked at src/t.cpp:7:12:\n"), std::string::npos)
      << std_exception.captured_output;

  const CompletedTest number = execute_test(entry(&throws_a_number), {});
  // An int has no what() text, so the message ends after the type.
  EXPECT_EQ(number.failure_message, "uncaught exception of type `int`");
}

}  // namespace
