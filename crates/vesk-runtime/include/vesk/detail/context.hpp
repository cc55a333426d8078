// The context lines of failure reports: each thread keeps a stack of frames,
// and every failure report made on that thread ends with one line per frame,
// outermost first. A frame only points at its values; the line is written
// when a report is made, so a frame costs nothing until then.
#pragma once

#include <string>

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

}  // namespace vesk::detail
