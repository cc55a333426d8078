// Word of a crash: when a test's thread gets a fatal signal, standard error
// says which test it was; then the run goes on through the armed crash
// continuation (rt/crash_continuation.hpp), or the process ends by that signal.
// Which test each thread runs the watches tell (rt/crash/crash_watch.hpp),
// which come with this header for the code that installs the handler.
#pragma once

#include <cstddef>

#include "rt/crash/crash_watch.hpp"

namespace vesk::rt {

/// Installs the crash handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT,
/// each only where the default action is in force, so a handler someone else
/// installed stays. Room is made for `max_running` tests running at once, or
/// for as many as memory allows. Called on the main thread before any test
/// starts. Answers whether the handler took at least one of the signals.
bool install_crash_report(std::size_t max_running);

}  // namespace vesk::rt
