// Linked into a program that uses GoogleTest or GoogleMock next to the runner:
// every failure GoogleTest records (a failed EXPECT_*/ASSERT_*, ADD_FAILURE,
// FAIL, an unsatisfied or unexpected EXPECT_CALL) fails the running test like
// a failed check, with GoogleTest's own message at GoogleTest's own file and
// line. The test goes on: a fatal GoogleTest assertion already returns from
// the function it is in, which is all it means there. GTEST_SKIP() makes the
// test ignored with its message once the body is over, and
// testing::Test::HasFatalFailure(), HasNonfatalFailure(), HasFailure() and
// IsSkipped() answer for the running vesk test. A failure on a thread that
// runs no test goes the way of any failed check there.
//
// This file is compiled in the program that links vesk::gtest_interop, so
// the runner's libraries never depend on GoogleTest.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vesk/assert.hpp>

// The runner refuses to run a program that links GoogleTest without this
// file, whose failures would otherwise pass unseen; this is how it knows.
// Visible whatever the program's visibility: the runner that looks may be in
// a shared library of the program's tests.
extern "C" [[gnu::visibility("default")]] void vesk_gtest_interop_linked() {}

namespace vesk::gtest_interop {
namespace {

// Installed for every thread: it takes the place of GoogleTest's own
// reporter, which would print the failure to standard output and record it
// in a result nobody reads.
class FailureForwarder final : public testing::ScopedFakeTestPartResultReporter {
 public:
  FailureForwarder() : ScopedFakeTestPartResultReporter(INTERCEPT_ALL_THREADS, &unused_) {}

  void ReportTestPartResult(const testing::TestPartResult& result) override {
    if (!result.failed() && !result.skipped()) return;  // SUCCEED() fails nothing
    // GoogleMock reports an unexpected call without a place; GoogleTest
    // calls that place "unknown file".
    const char* file = result.file_name() != nullptr ? result.file_name() : "unknown file";
    const unsigned line =
        result.line_number() > 0 ? static_cast<unsigned>(result.line_number()) : 0;
    // Some messages start or end with a line feed; the report has its own.
    std::string message = result.message();
    message.erase(0, message.find_first_not_of('\n'));
    message.erase(message.find_last_not_of('\n') + 1);
    const detail::Where where{file, line, 0, false};
    if (result.skipped()) {
      detail::request_skip(message, where);
      return;
    }
    detail::fail_check(where, message);
    if (result.fatally_failed()) detail::mark_current_failure_fatal();
  }

 private:
  testing::TestPartResultArray unused_;
};

// A union never destroys its member: a mock that a static destructor
// verifies still reports here rather than to GoogleTest's printer.
union Installed {
  Installed() : forwarder() {
    // GoogleTest makes the helper that takes its failures' stack traces on
    // first use, unguarded: tests failing at once on several threads would
    // each make one, and all but one would leak. Made here, before any test.
    (void)testing::internal::GetCurrentOsStackTraceExceptTop(testing::UnitTest::GetInstance(), 0);
  }
  ~Installed() {}
  FailureForwarder forwarder;
};

// Before the program's ordinary static initialisers, so a GoogleTest failure
// raised by one of them is not lost either. GoogleTest builds its state on
// first use, so it is ready whenever this runs.
#if defined(__GNUC__)
__attribute__((init_priority(200)))
#endif
Installed installed;

}  // namespace
}  // namespace vesk::gtest_interop

// GoogleTest answers these from the result of the GoogleTest test that runs,
// and none does here. The target links with --wrap for each, so the
// program's calls reach these definitions instead; GoogleTest's own calls
// inside its library are not the program's and stay as they are.
extern "C" {
bool vesk_has_fatal_failure() __asm__("__wrap__ZN7testing4Test15HasFatalFailureEv");
bool vesk_has_nonfatal_failure() __asm__("__wrap__ZN7testing4Test18HasNonfatalFailureEv");
bool vesk_is_skipped() __asm__("__wrap__ZN7testing4Test9IsSkippedEv");

bool vesk_has_fatal_failure() {
  return vesk::detail::current_test_failed_fatally();
}
// One flag tells fatal from non-fatal: a test whose failures include a fatal
// one answers false here, true for HasFatalFailure(), and so true for
// HasFailure(), which asks both.
bool vesk_has_nonfatal_failure() {
  return vesk::detail::current_test_failed() && !vesk::detail::current_test_failed_fatally();
}
bool vesk_is_skipped() {
  return vesk::detail::current_test_skipped();
}
}

// GoogleTest's death tests need a GoogleTest test to run in and crash
// without one. Their macros call this instead, and its refusal becomes the
// failure they report at their own line, through the forwarder above.
namespace vesk::gtest_interop {

bool refuse_death_test(const char* statement, testing::Matcher<const std::string&> matcher, const char* file, int line, testing::internal::DeathTest** test) __asm__(
    "__wrap__ZN7testing8internal9DeathTest6CreateEPKcNS_7MatcherIRKNSt7__cxx1112basic_"
    "stringIcSt11char_traitsIcESaIcEEEEES3_iPPS1_");

bool refuse_death_test(const char* statement, testing::Matcher<const std::string&> matcher,
                       const char* file, int line, testing::internal::DeathTest** test) {
  (void)statement, (void)matcher, (void)file, (void)line;
  *test = nullptr;
  testing::internal::DeathTest::set_last_death_test_message(
      "GoogleTest's death tests (EXPECT_DEATH, ASSERT_DEATH, EXPECT_EXIT, ASSERT_EXIT) do not run "
      "inside vesk tests: write them as VESK_CHECK_DIES, VESK_ASSERT_DIES, VESK_CHECK_EXITS or "
      "VESK_ASSERT_EXITS");
  return false;
}

}  // namespace vesk::gtest_interop
