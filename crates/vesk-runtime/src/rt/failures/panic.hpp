// Failure reports and unwinding: a failed check writes its report and unwinds
// the thread to the nearest frame that catches failures.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include "rt/source_location.hpp"

namespace vesk::rt {

/// What a failure carries: a text message, or a value that is not text (then
/// only its type's name is known).
struct PanicPayload {
  std::optional<std::string> message;
  std::string type_name;

  bool is_text() const { return message.has_value(); }
};

/// The exception that carries a failure up to `catch_unwind`. Deliberately not
/// derived from std::exception, so a test's own `catch (std::exception&)`
/// does not swallow it.
struct PanicUnwind {
  PanicPayload payload;
  /// Where the failure report placed the failure.
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
};

/// Writes the failure report for `message` and unwinds the calling thread.
/// Every report ends with the calling thread's context lines.
[[noreturn]] void panic(std::string_view message,
                        SourceLocation location = SourceLocation::current());

/// As `panic`, at a location given as its parts (for callers that cannot
/// hand over a SourceLocation, such as code compiled elsewhere).
[[noreturn]] void panic_at(std::string_view message, std::string_view file, unsigned line,
                           unsigned column);

/// Fails with a value that is not text; `type_name` describes its type.
[[noreturn]] void panic_with_value(std::string_view type_name,
                                   SourceLocation location = SourceLocation::current());

/// A source position given as its parts. `at_call_end`: the compiler gave
/// the closing parenthesis of the macro call there (see macro_call_start).
struct FailurePlace {
  std::string_view file;
  unsigned line = 0;
  unsigned column = 0;
  bool at_call_end = false;
};

/// A failed assertion of a test: marks the calling thread's test failed (see
/// rt/test_record.hpp), then fails like `panic_at`.
[[noreturn]] void fail_assertion_at(std::string_view message, const FailurePlace& place);

/// A failed check of a test: marks the calling thread's test failed and
/// writes the failure report; the thread goes on. On a thread that runs no
/// test it fails like an assertion, so the failure is never lost.
void fail_check_at(std::string_view message, const FailurePlace& place);

/// A failure met before, failing again on the calling thread word for word:
/// `message` already holds the context lines it had then, so none are added.
/// Marks the calling thread's test failed, like an assertion.
[[noreturn]] void fail_again_at(std::string_view message, const FailurePlace& place);

/// Runs `body`; a failure raised inside it stops it and is returned, a skip
/// (SkipUnwind) stops it without failure. A thread that ends inside `body`
/// (pthread_exit, cancellation) ends: its unwinding passes through, as does an exception of
/// another language. A C++ exception that escapes
/// `body` is a failure too: it is reported at `place` as "uncaught exception of type `{type}`:
/// {what()}" (without ": {what()}" for a type that is not a std::exception).
std::optional<PanicPayload> catch_unwind_at(const std::function<void()>& body,
                                            const FailurePlace& place);

/// As `catch_unwind_at`, reporting escaping exceptions at `location`.
std::optional<PanicPayload> catch_unwind(const std::function<void()>& body,
                                         SourceLocation location = SourceLocation::current());

/// Runs `body` in a catching frame: a failure raised inside it stops it and
/// is returned, a skip stops it without failure; anything else passes.
std::optional<PanicPayload> catch_failures(const std::function<void()>& body);

/// Makes std::terminate (an exception thrown where none may pass) end the
/// process like an uncaught failure: the hook runs, then status 101.
void install_terminate_handler();

/// Called on the failing thread before the report of a failure that no frame
/// catches, which ends the process with status 101.
using UncaughtFailureHook = void (*)();

/// Installs the hook (or none, with nullptr) and returns the previous one.
UncaughtFailureHook set_uncaught_failure_hook(UncaughtFailureHook hook);

/// The text of a failure report's first part, without the hint line.
std::string format_failure_report(std::string_view thread_name, long thread_id,
                                  const SourceLocation& location, std::string_view message);

/// The name of the variable that turns backtraces on.
inline constexpr std::string_view backtrace_variable = "VESK_BACKTRACE";

/// The hint that the first failure report of a process ends with.
inline constexpr std::string_view backtrace_hint_line =
    "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n";

/// Counts the hint as written: the process, started again after a crash,
/// already showed it in an earlier image.
void mark_backtrace_hint_written();

}  // namespace vesk::rt
