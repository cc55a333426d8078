// Linked into a program that uses GoogleTest or GoogleMock next to the runner:
// every failure GoogleTest records (a failed EXPECT_*/ASSERT_*, ADD_FAILURE,
// FAIL, an unsatisfied or unexpected EXPECT_CALL) fails the running test like
// a failed check, with GoogleTest's own message at GoogleTest's own file and
// line. The test goes on: a fatal GoogleTest assertion already returns from
// the function it is in, which is all it means there. A failure on a thread
// that runs no test goes the way of any failed check there.
//
// This file is compiled in the program that links vesk::gtest_interop, so
// the runner's libraries never depend on GoogleTest.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vesk/assert.hpp>

namespace vesk::gtest_interop {
namespace {

// Installed for every thread: it takes the place of GoogleTest's own
// reporter, which would print the failure to standard output and record it
// in a result nobody reads.
class FailureForwarder final : public testing::ScopedFakeTestPartResultReporter {
 public:
  FailureForwarder() : ScopedFakeTestPartResultReporter(INTERCEPT_ALL_THREADS, &unused_) {}

  void ReportTestPartResult(const testing::TestPartResult& result) override {
    if (!result.failed()) return;  // SUCCEED() and GTEST_SKIP() fail nothing
    // GoogleMock reports an unexpected call without a place; GoogleTest
    // calls that place "unknown file".
    const char* file = result.file_name() != nullptr ? result.file_name() : "unknown file";
    const unsigned line =
        result.line_number() > 0 ? static_cast<unsigned>(result.line_number()) : 0;
    // Some messages start or end with a line feed; the report has its own.
    std::string message = result.message();
    message.erase(0, message.find_first_not_of('\n'));
    message.erase(message.find_last_not_of('\n') + 1);
    detail::fail_check(detail::Where{file, line, 0, false}, message);
  }

 private:
  testing::TestPartResultArray unused_;
};

// A union never destroys its member: a mock that a static destructor
// verifies still reports here rather than to GoogleTest's printer.
union Installed {
  Installed() : forwarder() {}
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
