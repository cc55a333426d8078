// The empty files a test-running engine watches: the shard status file (the
// process understood sharding) and the premature-exit file (present after
// the process ends only when it died).
#pragma once

#include <string>

namespace vesk::test_runner {

/// Creates `path`, or updates its times. What is there already is never
/// opened (a FIFO nobody reads would hold the run up) nor replaced.
/// Answers 0 or the errno.
int touch_file(const std::string& path);

/// Creates the premature-exit file at `path` and remembers it, so
/// `remove_premature_exit_file` can remove it when the process ends normally.
/// A relative `path` is taken from the working directory now. Answers 0 or
/// the errno. Process-wide: there is one such file per process.
int create_premature_exit_file(const std::string& path);

/// Removes the file `create_premature_exit_file` made, if any, and only
/// while the path still names that same regular file (never a device or a
/// FIFO named there): the last step of a normal end, whatever its status.
void remove_premature_exit_file();

}  // namespace vesk::test_runner
