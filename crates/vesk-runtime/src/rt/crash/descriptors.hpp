// Which descriptors a process holds: those the program started with, and
// the runtime's own, which never take the standard ones. A run carried on
// after a crash starts the program again with the first kind and the
// journal, not with whatever the tests left open.
//
// The runtime keeps the set noted at start behind this interface; the crash
// handler reads it.
#pragma once

namespace vesk::rt {

/// Notes which descriptors are open as the program starts, and opens each
/// closed standard descriptor on /dev/null. One system call for the usual
/// handful; every descriptor from the last one it looks at upwards counts as
/// the program's own.
void note_start_descriptors();

/// `fd` where it is unless it is standard input, output or error, which a
/// test may have closed: then a copy at 3 or above, with the same
/// close-on-exec flag, and `fd` closed. -1 (and `fd` closed) when no copy
/// can be made. Async-signal-safe.
int off_standard_descriptors(int fd);

/// Marks every descriptor above standard error close-on-exec except those
/// the program started with and `keep`. Async-signal-safe.
void close_on_exec_all_but_start(int keep);

}  // namespace vesk::rt
