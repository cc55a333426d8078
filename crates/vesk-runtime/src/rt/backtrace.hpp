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

}  // namespace vesk::rt
