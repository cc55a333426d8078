// Word of a crash: when a test's thread gets a fatal signal, standard error
// says which test it was; then the run goes on through the armed crash
// continuation (rt/crash_continuation.hpp), or the process ends by that signal.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk::rt {

class CaptureBuffer;

/// Installs the crash handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT,
/// each only where the default action is in force, so a handler someone else
/// installed stays. Room is made for `max_running` tests running at once.
/// Called on the main thread before any test starts. Answers whether the
/// handler took at least one of the signals.
bool install_crash_report(std::size_t max_running);

/// While it lives, the calling thread counts as running test `name` (text in
/// static storage) for the crash handler, and it has an alternate signal
/// stack, so a stack overflow is reported too. The stack is the one of the
/// table row the test takes, made once when the handler is installed: a test
/// thread's own stack stays as it was, and no page is touched per test.
/// Without the handler installed, or with every row taken, it does nothing.
/// `test` and `capture` are what a crash continuation is told about the test:
/// its token and its output buffer (which must outlive the watch).
class CrashWatch {
 public:
  explicit CrashWatch(std::string_view name, std::uint64_t test = 0,
                      CaptureBuffer* capture = nullptr);
  ~CrashWatch();
  CrashWatch(const CrashWatch&) = delete;
  CrashWatch& operator=(const CrashWatch&) = delete;

 private:
  stack_t previous_{};
  bool stack_set_ = false;
  void* slot_ = nullptr;  ///< the table row this test's name is published in
};

/// Which running test the calling thread belongs to, as a thread it starts
/// inherits it: the row and the publication of the test in it.
struct CrashIdentity {
  int slot = -1;
  std::uint64_t sequence = 0;
};

/// The calling thread's test, or none.
CrashIdentity current_crash_identity();

/// Makes the calling thread (one a test started) count as part of that test
/// for the crash handler, for as long as the test runs.
void adopt_crash_identity(CrashIdentity identity);

}  // namespace vesk::rt
