// The failure report, the once-per-process hint, backtraces and the catching frame.
#include "rt/failures/panic.hpp"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>

#include "rt/crash/crash_continuation.hpp"
#include "rt/failures/backtrace.hpp"
#include "rt/failures/exception_text.hpp"
#include "rt/failures/failure_context.hpp"
#include "rt/failures/outside_failures.hpp"
#include "rt/failures/running_tests.hpp"
#include "rt/failures/test_record.hpp"
#include "rt/output/capture.hpp"
#include "rt/output/print.hpp"
#include "rt/threads/forked_child.hpp"
#include "rt/threads/thread_identity.hpp"

namespace vesk::rt {
namespace {

// How many catching frames are active on this thread; with none, a failure
// ends the process.
thread_local int catch_depth = 0;

// While it lives, the calling thread has one more catching frame.
struct CatchingFrame {
  CatchingFrame() { ++catch_depth; }
  ~CatchingFrame() { --catch_depth; }
  CatchingFrame(const CatchingFrame&) = delete;
  CatchingFrame& operator=(const CatchingFrame&) = delete;
};

std::atomic<bool> hint_written{false};
std::atomic<UncaughtFailureHook> uncaught_hook{nullptr};

// A report of up to this many bytes is formatted first and written in one piece.
constexpr std::size_t one_piece_limit = 512;

void append_number(std::string& out, unsigned long long value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

void append_signed(std::string& out, long long value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

void emit(std::string_view text) {
  if (append_to_thread_capture(text)) return;
  if (text.size() <= one_piece_limit) {
    (void)write_all(STDERR_FILENO, text);
    return;
  }
  // A long report goes out directly, piece by piece.
  while (!text.empty()) {
    const std::size_t piece = std::min(text.size(), one_piece_limit);
    (void)write_all(STDERR_FILENO, text.substr(0, piece));
    text.remove_prefix(piece);
  }
}

std::string format_report(std::string_view thread_name, long thread_id, const FailurePlace& place,
                          std::string_view message) {
  std::string text;
  text.reserve(one_piece_limit);
  text.append("\nthread '").append(thread_name).append("' (");
  append_signed(text, thread_id);
  text.append(") panicked at ").append(place.file).append(":");
  append_number(text, place.line);
  text.append(":");
  append_number(text, place.column);
  text.append(":\n").append(message).append("\n");
  return text;
}

FailurePlace place_of(const SourceLocation& location) {
  return {location.file_name(), location.line(), location.column()};
}

// True while this thread writes its context lines: a failure inside a
// context line's own text is reported without them, not forever.
thread_local bool writing_context = false;

// `message` followed by the calling thread's context lines.
std::string with_context(std::string_view message) {
  std::string text(message);
  if (writing_context) return text;
  writing_context = true;
  try {
    append_context_lines(text);
  } catch (...) {
    text.append("\n<a context line could not be written>");
  }
  writing_context = false;
  return text;
}

// Writes the report of a failure: the text, then the hint or a backtrace. A
// failure outside any test is kept with its report first, so that what runs
// before a failure ends the process (the hook) knows of it.
void write_report(std::string_view shown_message, const FailurePlace& place, bool caught,
                  bool outside_tests) {
  const std::string report =
      format_report(current_thread_name(), current_thread_id(), place, shown_message);
  std::string after;
  const BacktraceStyle style = backtrace_style_from_environment();
  if (style == BacktraceStyle::off) {
    if (!hint_written.exchange(true)) after = backtrace_hint_line;
  } else {
    after = capture_backtrace(style);
  }
  if (outside_tests) keep_outside_failure(std::string(shown_message), report + after);
  if (!caught) {
    if (UncaughtFailureHook hook = uncaught_hook.load()) hook();
  }
  emit(report);
  if (!after.empty()) emit(after);
}

// Marks the calling thread's test failed. A test that ended after the
// failure was found to be its own takes it no more: the run fails instead.
void mark_thread_test_failed(std::string_view message) {
  const TestRecordHandle& record = thread_test_record();
  if (record && !record->mark_failed(message)) note_stray_failure();
}

// While it lives, a thread that works for no running test works for the
// test that runs alone, if one does: a failure there is that test's. With
// none or several running, the failure is stray: it goes to standard error
// and fails the run. A thread whose test has ended lets go of the test's
// record and works for no test from then on. The main thread's failures are
// the runner's own.
class FailureOwnerScope {
 public:
  FailureOwnerScope() {
    if (in_forked_child()) return;
    if (const TestRecordHandle& own = thread_test_record()) {
      if (own->running()) return;
      (void)set_thread_test_record(nullptr);
      (void)set_thread_capture(nullptr);
    }
    if (!failing_outside_tests()) {
      if (current_thread_id() == ::getpid()) return;
      if (std::optional<RunningTestHandles> sole = sole_running_test()) {
        previous_capture_ = set_thread_capture(std::move(sole->capture));
        set_thread_test_record(std::move(sole->record));
        adopted_ = true;
        return;
      }
    }
    note_stray_failure();
    stray_ = true;
  }
  ~FailureOwnerScope() {
    if (!adopted_) return;
    set_thread_test_record(nullptr);
    set_thread_capture(std::move(previous_capture_));
  }
  FailureOwnerScope(const FailureOwnerScope&) = delete;
  FailureOwnerScope& operator=(const FailureOwnerScope&) = delete;
  bool stray() const { return stray_; }
  /// A failure that unwinds a thread of no test is not seen by the test
  /// it was adopted by: its record learns of it here.
  void mark_adopted_failed(std::string_view message) const {
    if (!adopted_) return;
    mark_thread_test_failed(message);
    thread_test_record()->mark_fatal();
  }

 private:
  CaptureHandle previous_capture_;
  bool adopted_ = false;
  bool stray_ = false;
};

[[noreturn]] void raise(PanicPayload payload, std::string_view shown_message,
                        const FailurePlace& place, const FailureOwnerScope& owner) {
  // A forked child's failure ends the child, never the run it was copied from.
  const bool caught = catch_depth > 0 && !in_forked_child();
  write_report(shown_message, place, caught, owner.stray());
  if (!caught) std::_Exit(101);
  throw PanicUnwind{std::move(payload), std::string(place.file), place.line, place.column};
}

[[noreturn]] void raise_text(std::string_view message, const FailurePlace& place,
                             const FailureOwnerScope& owner) {
  const std::string text = with_context(message);
  owner.mark_adopted_failed(text);
  raise(PanicPayload{text, "text"}, text, place, owner);
}

}  // namespace

std::string format_failure_report(std::string_view thread_name, long thread_id,
                                  const SourceLocation& location, std::string_view message) {
  return format_report(thread_name, thread_id, place_of(location), message);
}

void panic(std::string_view message, SourceLocation location) {
  const FailureOwnerScope owner;
  raise_text(message, place_of(location), owner);
}

void panic_at(std::string_view message, std::string_view file, unsigned line, unsigned column) {
  const FailureOwnerScope owner;
  raise_text(message, FailurePlace{file, line, column}, owner);
}

void panic_with_value(std::string_view type_name, SourceLocation location) {
  const FailureOwnerScope owner;
  std::string shown = "a failure value of type `";
  shown.append(type_name).append("`");
  const std::string text = with_context(shown);
  owner.mark_adopted_failed(text);
  raise(PanicPayload{std::nullopt, std::string(type_name)}, text, place_of(location), owner);
}

void fail_assertion_at(std::string_view message, const FailurePlace& place) {
  const FailureOwnerScope owner;
  const std::string text = with_context(message);
  mark_thread_test_failed(text);
  if (const TestRecordHandle& record = thread_test_record()) record->mark_fatal();
  raise(PanicPayload{text, "text"}, text, place, owner);
}

void fail_check_at(std::string_view message, const FailurePlace& place) {
  const FailureOwnerScope owner;
  const TestRecordHandle& record = thread_test_record();
  const std::string text = with_context(message);
  if (!record) {
    // A stray check goes on like any check; on the main thread it stops the
    // runner.
    if (owner.stray()) {
      write_report(text, place, /*caught=*/true, /*outside_tests=*/true);
      return;
    }
    raise(PanicPayload{text, "text"}, text, place, owner);
  }
  mark_thread_test_failed(text);
  write_report(text, place, /*caught=*/true, /*outside_tests=*/false);
}

void fail_again_at(std::string_view message, const FailurePlace& place) {
  const FailureOwnerScope owner;
  mark_thread_test_failed(message);
  raise(PanicPayload{std::string(message), "text"}, message, place, owner);
}

std::optional<PanicPayload> catch_unwind_at(const std::function<void()>& body,
                                            const FailurePlace& place) {
  // The escaping exception's report below is caught here too.
  const CatchingFrame frame;
  std::string escaped;
  try {
    return catch_failures(body);
  } catch (...) {
    // No C++ exception object: the thread is ending (pthread_exit or
    // cancellation unwinds it), or another language's exception passes. It
    // goes on; a thread's end that is stopped aborts the process. (Its own
    // handler type would bind a reference to the object it does not have.)
    if (!std::current_exception()) throw;
    const ExceptionText exception = current_exception_text();
    escaped = "uncaught exception of type `" + exception.type + "`";
    if (exception.what) escaped.append(": ").append(*exception.what);
  }
  // Reported like any failure, outside the handler so nothing is rethrown.
  try {
    const FailureOwnerScope owner;
    raise_text(escaped, place, owner);
  } catch (PanicUnwind& unwind) {
    return std::move(unwind.payload);
  }
}

std::optional<PanicPayload> catch_unwind(const std::function<void()>& body,
                                         SourceLocation location) {
  return catch_unwind_at(body, place_of(location));
}

std::optional<PanicPayload> catch_failures(const std::function<void()>& body) {
  const CatchingFrame frame;
  try {
    body();
    return std::nullopt;
  } catch (PanicUnwind& unwind) {
    return std::move(unwind.payload);
  } catch (const SkipUnwind&) {
    return std::nullopt;
  }
}

void install_terminate_handler() {
  std::set_terminate([] {
    if (in_forked_child()) {
      // A forked child ends as a program without the runner would.
      (void)write_all(STDERR_FILENO,
                      "fatal runtime error: an exception reached a frame that lets none pass\n");
      std::abort();
    }
    if (crash_would_continue()) {
      // A test's crash like any other: the line joins the test's output and
      // the run goes on from the crash handler.
      eprint("fatal runtime error: an exception reached a frame that lets none pass\n");
      std::abort();
    }
    if (UncaughtFailureHook hook = uncaught_hook.load()) hook();
    (void)write_all(STDERR_FILENO,
                    "fatal runtime error: an exception reached a frame that lets none pass\n");
    std::_Exit(101);
  });
}

void mark_backtrace_hint_written() {
  hint_written.store(true);
}

UncaughtFailureHook set_uncaught_failure_hook(UncaughtFailureHook hook) {
  return uncaught_hook.exchange(hook);
}

}  // namespace vesk::rt
