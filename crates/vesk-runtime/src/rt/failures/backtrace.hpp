// Backtraces of the calling thread for failure reports.
#pragma once

#include <string>

namespace vesk::rt {

enum class BacktraceStyle { off, short_form, full };

/// Reads the backtrace variable: unset or "0" is off, "full" is full, any other
/// value short.
BacktraceStyle backtrace_style_from_environment();

/// The calling thread's backtrace as text, ending with a line feed.
std::string capture_backtrace(BacktraceStyle style);

/// The backtrace of the return addresses `frames` (as backtrace(3) gives
/// them), as text like `capture_backtrace`'s. With `test_frames_only`, it
/// ends where the runner's frames that run the test begin.
std::string describe_backtrace(void* const* frames, int count, BacktraceStyle style,
                               bool test_frames_only = false);

}  // namespace vesk::rt
