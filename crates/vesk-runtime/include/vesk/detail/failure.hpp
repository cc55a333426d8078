// What the runner library does when a check fails: it writes the failure
// report, marks the running test failed and, for an assertion, stops it. The
// report texts are made there too (declared beside each check), from the
// values the checks hand over.
//
// Hooks for code that drives test bodies (fixtures, sections, another
// framework's assertions):
//  - current_test_failed() says whether an assertion or check has failed in
//    the running test. Every failure marks the test at the moment it happens,
//    so a driver that catches a fatal assertion's unwinding to go on with the
//    next part of the body still leaves the test failed.
//  - current_exception_stops_test() tells, inside a `catch (...)`, that the
//    exception is the unwinding of a failed assertion or of a skip; such a
//    handler should rethrow it unless it means to catch it.
#pragma once

#include <string>
#include <string_view>

#include <vesk/detail/where.hpp>

namespace vesk::detail {

/// An assertion as written: where, which macro, and its arguments' text.
struct Site {
  Where where;
  const char* macro;
  const char* arguments;
};

/// Writes the failure report `message` at `where`, marks the running test
/// failed and stops it.
[[noreturn]] void fail_assertion(const Where& where, const std::string& message);
/// Writes the failure report `message` at `where` and marks the running test
/// failed; the test goes on. On a thread that runs no test it stops like an
/// assertion, so the failure cannot go unnoticed.
void fail_check(const Where& where, const std::string& message);
/// Ends the running test as ignored with `reason`; never returns. (Not
/// declared [[noreturn]], so a body that always skips draws no warning.)
void skip_test(std::string_view reason, const Where& where);

bool current_test_failed();

// For another framework's assertions inside vesk tests, whose fatal failures
// and skips return from the function they are in rather than unwind:
/// Whether a failure in the running test ended (an assertion) or returned
/// from (another framework's fatal assertion) the function it was in.
bool current_test_failed_fatally();
/// Marks the running test's failures fatal, after fail_check reported one.
void mark_current_failure_fatal();
/// Asks for the running test to end as ignored with `reason` once its body
/// is over, without leaving it; unless the test fails, it is skipped. On a
/// thread that runs no test it is a failed check.
void request_skip(std::string_view reason, const Where& where);
/// Whether the running test asked to be skipped.
bool current_test_skipped();
bool current_exception_stops_test();
/// The exception being handled: `Type("what")` for a std::exception, else
/// the type's name.
std::string current_exception_text();

template <bool fatal>
void report(const Where& where, const std::string& message) {
  if constexpr (fatal) {
    fail_assertion(where, message);
  } else {
    fail_check(where, message);
  }
}

}  // namespace vesk::detail
