// Where another thread stands: it is asked, by a signal, to take its own
// backtrace, which the asking thread then writes out. For tests that do not
// finish in time.
#pragma once

#include <pthread.h>

#include <chrono>
#include <string>

namespace vesk::rt {

/// The signal a thread is asked with; kept unblocked on the runtime's threads.
int thread_snapshot_signal();

/// Installs the signal handler the snapshots use; answers whether it could.
/// Called once, before the threads to be asked start.
bool prepare_thread_snapshots();

/// The backtrace of `thread`, as capture_backtrace writes one; empty when the
/// thread did not answer within `wait` (a thread that blocks signals, or
/// whose sanitizer holds them back). One snapshot at a time.
std::string snapshot_backtrace(pthread_t thread, std::chrono::milliseconds wait);

}  // namespace vesk::rt
