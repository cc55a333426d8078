// A run stopped from outside (SIGTERM, SIGINT, SIGHUP: a cancelled CI job,
// an outer timeout, Ctrl-C) ends with its evidence: the run loop hears of the
// signal, names and reports the tests still running, the report files are
// written, and then the process ends by that signal. A second signal ends it
// at once.
//
// The handler's state is process-wide by nature; this is its interface.
#pragma once

#include "test_runner/run/result_queue.hpp"

namespace vesk::test_runner {

/// Takes the three signals where their default action is in force. A run
/// started again after a crash comes in with them held back (so that none
/// is lost while the program starts) and lets them in here. Called once a
/// run begins; a signal then only waits to be heard.
void watch_stop_signals(bool restarted);

/// Wakes `queue`'s receiver when a stop signal comes (null: nobody).
void wake_on_stop_signal(ResultQueue* queue);

/// The stop signal that came, or 0.
int stop_signal_received();

/// "SIGTERM", "SIGINT" or "SIGHUP".
const char* stop_signal_name(int signal);

/// Ends the process by `signal`, as it would have ended without the runner.
[[noreturn]] void end_by_signal(int signal);

}  // namespace vesk::test_runner
