// The failure report, the once-per-process hint, backtraces and the catching frame.
#include "rt/panic.hpp"

#include <cxxabi.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "rt/backtrace.hpp"
#include "rt/capture.hpp"
#include "rt/crash_continuation.hpp"
#include "rt/print.hpp"
#include "rt/thread_identity.hpp"

namespace vesk::rt {
namespace {

// How many catching frames are active on this thread; with none, a failure
// ends the process.
thread_local int catch_depth = 0;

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

std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 ? std::string(readable.get()) : std::string(name);
}

void emit(std::string_view text) {
  if (const CaptureHandle& buffer = thread_capture()) {
    buffer->append(text);
    return;
  }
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

// Where a failure happened, as the failure report shows it.
struct Place {
  std::string_view file;
  unsigned line;
  unsigned column;
};

std::string format_report(std::string_view thread_name, long thread_id, const Place& place,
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

Place place_of(const SourceLocation& location) {
  return {location.file_name(), location.line(), location.column()};
}

[[noreturn]] void raise(PanicPayload payload, std::string_view shown_message, const Place& place) {
  const bool caught = catch_depth > 0;
  if (!caught) {
    if (UncaughtFailureHook hook = uncaught_hook.load()) hook();
  }
  emit(format_report(current_thread_name(), current_thread_id(), place, shown_message));

  const BacktraceStyle style = backtrace_style_from_environment();
  if (style == BacktraceStyle::off) {
    if (!hint_written.exchange(true)) emit(backtrace_hint_line);
  } else {
    emit(capture_backtrace(style));
  }

  if (!caught) std::_Exit(101);
  throw PanicUnwind{std::move(payload)};
}

}  // namespace

std::string format_failure_report(std::string_view thread_name, long thread_id,
                                  const SourceLocation& location, std::string_view message) {
  return format_report(thread_name, thread_id, place_of(location), message);
}

void panic(std::string_view message, SourceLocation location) {
  raise(PanicPayload{std::string(message), "text"}, message, place_of(location));
}

void panic_at(std::string_view message, std::string_view file, unsigned line, unsigned column) {
  raise(PanicPayload{std::string(message), "text"}, message, Place{file, line, column});
}

void panic_with_value(std::string_view type_name, SourceLocation location) {
  std::string shown = "a failure value of type `";
  shown.append(type_name).append("`");
  raise(PanicPayload{std::nullopt, std::string(type_name)}, shown, place_of(location));
}

std::optional<PanicPayload> catch_unwind(const std::function<void()>& body,
                                         SourceLocation location) {
  struct Depth {
    Depth() { ++catch_depth; }
    ~Depth() { --catch_depth; }
  } depth;
  std::string escaped;
  try {
    body();
    return std::nullopt;
  } catch (PanicUnwind& unwind) {
    return std::move(unwind.payload);
  } catch (abi::__forced_unwind&) {
    // The thread is ending (pthread_exit, cancellation): the unwind must go
    // on, or the C library aborts the process.
    throw;
  } catch (const std::exception& exception) {
    escaped = "uncaught exception of type `" + demangled(typeid(exception).name()) +
              "`: " + exception.what();
  } catch (...) {
    escaped = "uncaught exception of an unknown type";
  }
  // Reported like any failure, outside the handler so nothing is rethrown.
  try {
    panic(escaped, location);
  } catch (PanicUnwind& unwind) {
    return std::move(unwind.payload);
  }
}

void install_terminate_handler() {
  std::set_terminate([] {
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
