// The context lines of failure reports: each thread keeps a stack of frames,
// and every failure report made on that thread ends with one line per frame,
// outermost first. A frame only points at its values; the line is written
// when a report is made, so a frame costs nothing until then.
//
// A ContextFrame pushed with push_context adds a line to every failure report
// made on this thread until it is popped (ContextScope does both), which is
// how VESK_CONTEXT and a driver of test bodies name the part that is running.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include <vesk/detail/value_text.hpp>

namespace vesk::detail {

/// One context line. Frames live on the stack of the thread that pushed
/// them and are linked innermost first.
struct ContextFrame {
  const ContextFrame* outer = nullptr;
  /// Appends the line's text (without a line end) to `out`.
  void (*append_line)(const ContextFrame& frame, std::string& out) = nullptr;
};

/// Makes `frame` the calling thread's innermost context frame.
void push_context(ContextFrame& frame);
/// Removes `frame`, which must be the calling thread's innermost frame.
void pop_context(const ContextFrame& frame);

/// Appends `text`, which ends at its first zero or at `capacity`, as it is.
void append_raw_text(std::string& out, const char* text, std::size_t capacity);

template <typename T>
void append_context_value(std::string& out, const T& value) {
  if constexpr (std::is_array_v<T> && is_c_string<T>) {
    append_raw_text(out, value, std::extent_v<T>);  // a label as written
  } else {
    append_value(out, value);
  }
}

/// "context: " and the values, separated by spaces; text literals as they
/// are, other values as failure reports show them.
template <typename... Values>
void append_context(std::string& out, const Values&... values) {
  out.append("context:");
  ((out.push_back(' '), append_context_value(out, values)), ...);
}

/// Keeps a context line on this thread's stack while in scope; `write`
/// appends the line when a failure report is made.
template <typename Write>
class ContextScope : public ContextFrame {
 public:
  explicit ContextScope(Write write) : write_(std::move(write)) {
    append_line = &append;
    push_context(*this);
  }
  ~ContextScope() { pop_context(*this); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  static void append(const ContextFrame& frame, std::string& out) {
    static_cast<const ContextScope&>(frame).write_(out);
  }

  Write write_;
};
template <typename Write>
ContextScope(Write) -> ContextScope<Write>;

}  // namespace vesk::detail
