// What tools linked into the program write when the process exits normally.
#pragma once

namespace vesk::rt {

/// Writes, before an ending that skips the process's at-exit work (`_exit`,
/// `std::_Exit`, the default action of a signal), what the coverage and
/// leak-check runtimes linked into the program would write at a normal exit:
/// the coverage counts (GCC's `.gcda` files, clang's `.profraw`) and the leak
/// report, after what the C library's stdout and stderr still hold. Runs no static destructor and
/// no `atexit` handler of the program, does nothing where neither runtime is linked, and never ends
/// the process (a leak found is reported on standard error; the caller's status stands). Meant for
/// the moment just before such an ending, once per process.
void write_exit_reports();

}  // namespace vesk::rt
