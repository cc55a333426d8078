// Word of a crash: when a test's thread gets a fatal signal, standard error
// says which test it was; then the run goes on through the armed crash
// continuation (rt/crash_continuation.hpp), or the process ends by that signal.
#pragma once

#include <pthread.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vesk::rt {

class CaptureBuffer;

/// Installs the crash handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT,
/// each only where the default action is in force, so a handler someone else
/// installed stays. Room is made for `max_running` tests running at once, or
/// for as many as memory allows. Called on the main thread before any test
/// starts. Answers whether the handler took at least one of the signals.
bool install_crash_report(std::size_t max_running);

/// Bytes of an alternate signal stack: the kernel's signal frame with the
/// widest register state, and the crash handler's small frame.
inline constexpr std::size_t crash_signal_stack_size = 64 * 1024;

/// Makes `stack` (`crash_signal_stack_size` bytes, the calling thread's own
/// until it ends) the thread's alternate signal stack. A CrashWatch on the
/// thread then keeps it instead of setting up and taking down one of its own.
void use_own_signal_stack(void* stack);

/// While it lives, the calling thread counts as running test `name` (text in
/// static storage) for the crash handler, and it has an alternate signal
/// stack, so a stack overflow is reported too. Unless the thread has one of
/// its own, the stack is the one of the table row the test takes, made once
/// when the handler is installed: a test thread's own stack stays as it was,
/// and no page is touched per test.
/// Without the handler installed, or with every row taken, it does nothing.
class CrashWatch {
 public:
  /// `test` and `capture` are what a crash continuation is told about the
  /// test: its token and its output buffer (which must outlive the watch).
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

/// A running test's own thread and its output buffer (null when not captured).
struct RunningTestThread {
  pthread_t thread{};
  CaptureBuffer* capture = nullptr;
};

/// Finds the running test whose token is `test` (as its CrashWatch was
/// given); false when no such test runs now.
bool find_running_test(std::uint64_t test, RunningTestThread& found);

/// The test a thread works for, as the crash report knows it; a thread hands
/// it on to the threads it starts. Empty outside any test.
struct CrashOwner {
  const char* name = nullptr;  ///< the test's name, in static storage
  std::size_t size = 0;
  int slot = -1;               ///< the table row the test is published in
  std::uint64_t sequence = 0;  ///< that row's sequence number while it shows the test
};

/// The calling thread's test: its own while a CrashWatch lives on it, else
/// the one it inherited.
CrashOwner current_crash_owner();

/// While it lives, the calling thread, started by a thread of `owner`'s test,
/// is reported as that test while it runs; once it has ended, the thread is
/// outside any test (named as a thread it started where no test takes its
/// crash). It has an alternate signal stack of its own, so a stack overflow
/// is reported too. With an empty owner it does nothing.
class InheritedCrashWatch {
 public:
  explicit InheritedCrashWatch(const CrashOwner& owner);
  ~InheritedCrashWatch();
  InheritedCrashWatch(const InheritedCrashWatch&) = delete;
  InheritedCrashWatch& operator=(const InheritedCrashWatch&) = delete;

 private:
  stack_t previous_{};
  std::unique_ptr<unsigned char[]> stack_;  ///< set only while it is the thread's
};

}  // namespace vesk::rt
