// Word of a crash: when a test's thread gets a fatal signal, standard error
// says which test it was before the process ends by that signal.
#pragma once

#include <csignal>
#include <cstddef>
#include <string_view>

namespace vesk::rt {

/// Installs the crash handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT,
/// each only where the default action is in force, so a handler someone else
/// installed stays. Room is made for `max_running` tests running at once.
/// Called on the main thread before any test starts.
void install_crash_report(std::size_t max_running);

/// While it lives, the calling thread counts as running test `name` (text in
/// static storage) for the crash handler, and it has an alternate signal
/// stack inside this object, so a stack overflow is reported too. It must
/// live on the thread's own stack, near its top, for the test's duration.
class CrashWatch {
 public:
  /// Bytes of the alternate signal stack, which the thread's stack must
  /// have room for besides what the test needs.
  static constexpr std::size_t stack_room = 32 * 1024;

  explicit CrashWatch(std::string_view name);
  ~CrashWatch();
  CrashWatch(const CrashWatch&) = delete;
  CrashWatch& operator=(const CrashWatch&) = delete;

 private:
  alignas(16) unsigned char signal_stack_[stack_room];
  stack_t previous_{};
  bool stack_set_ = false;
  void* slot_ = nullptr;  ///< the table row this test's name is published in
};

}  // namespace vesk::rt
