// Whether a tool that follows the process from outside runs it: valgrind, or
// a tracer (a debugger). Neither follows the run on into a new image of the
// program or a child it forks, so under one a crash ends the process where it
// happened, and the tool shows it there.
#pragma once

#include <string_view>

namespace vesk::rt {

/// The tracer's process id on the `TracerPid:` line of a /proc/PID/status
/// text; 0 when the line is missing or holds no number.
long tracer_in_status(std::string_view status);

/// Whether the process runs under valgrind or is traced now.
bool watched_by_a_tool();

}  // namespace vesk::rt
