// The calling thread's context lines (VESK_CONTEXT and the frames a test
// driver pushes), which end every failure report made on the thread.
#pragma once

#include <string>
#include <vesk/detail/context.hpp>

namespace vesk::rt {

/// Appends one line per context frame of the calling thread, outermost
/// first, each after a line feed.
void append_context_lines(std::string& message);

}  // namespace vesk::rt
