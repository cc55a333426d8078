// A run stopped from outside (SIGTERM, SIGINT, SIGHUP: a cancelled CI job,
// an outer timeout, Ctrl-C) ends with its evidence: the run loop hears of the
// signal, names and reports the tests still running, the report files are
// written, and then the process ends by that signal. A second signal ends it
// at once, and so does one that comes after the run has ended.
//
// A console nobody reads must not hold that up: the run loop writes the
// console through `write_to_console`, which after a stop signal gives the
// console about half a second in all to take what is written. So that a
// write blocked in the system ends too, the thread that runs the run loop
// is sent the same signal every 50 ms from the stop on, marked as coming
// from a timer, which the handler tells apart from a second signal.
//
// The handler's state is process-wide by nature; this is its interface.
#pragma once

#include <string_view>

#include "test_runner/run/result_queue.hpp"

namespace vesk::test_runner {

/// Takes the three signals where their default action is in force. A run
/// started again after a crash comes in with them held back (so that none
/// is lost while the program starts) and lets them in here. Called once a
/// run begins, on the thread that runs it; a signal then only waits to be
/// heard.
void watch_stop_signals(bool restarted);

/// Gives the signals `watch_stop_signals` took their default action back:
/// the run has ended, and a stop signal from here on ends the process as it
/// would without the runner. Answers the stop signal that came before, or 0.
int stop_watching_stop_signals();

/// Wakes `queue`'s receiver when a stop signal comes (null: nobody).
void wake_on_stop_signal(ResultQueue* queue);

/// The stop signal that came, or 0.
int stop_signal_received();

/// "SIGTERM", "SIGINT" or "SIGHUP".
const char* stop_signal_name(int signal);

/// Writes all of `bytes` to the console descriptor `fd` (standard output or
/// error), retrying as rt::write_all does. Once a stop signal came, the
/// console is left behind where it does not take the bytes: past about half
/// a second spent waiting on it, or at an error, what is left is dropped.
/// Answers 0, or the errno of a failure before any stop signal.
int write_to_console(int fd, std::string_view bytes);

/// Ends the process by `signal`, as it would have ended without the runner.
[[noreturn]] void end_by_signal(int signal);

}  // namespace vesk::test_runner
