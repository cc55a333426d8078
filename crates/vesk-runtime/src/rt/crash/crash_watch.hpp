// The watches of running tests: while a test runs, a row of a table shows
// it, with its thread and an alternate signal stack, so that the crash
// handler (rt/crash/crash_report.hpp) can say which test a crashed thread
// belongs to; a thread a test starts inherits the test.
#pragma once

#include <pthread.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vesk::rt {

class CaptureBuffer;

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

/// Makes the table for `max_running` tests running at once, or for as many
/// as memory allows; a table as large or larger stays. Called on the main
/// thread before any test starts (see install_crash_report).
void make_crash_watch_table(std::size_t max_running);

// What the crash handler reads; each of these is async-signal-safe.

/// A running test as its watch shows it, and as a crash continuation is
/// told about it.
struct WatchedTest {
  std::uint64_t test = 0;
  CaptureBuffer* capture = nullptr;
};

/// The running test the calling thread belongs to: its own, the one whose
/// thread started it while that test still runs, or, for a thread outside
/// any test, the one test running alone. False outside any.
bool crashed_test(WatchedTest& running);

/// Whether more than one test runs now.
bool several_tests_running();

/// Whom a crash of the calling thread is told of as.
struct CrashingThread {
  enum class Kind {
    test,             ///< as the test's: its own, its starter's, or the one test running
    started_by_test,  ///< a thread that outlived the test that started it
    outside_any_test,
  };
  Kind kind = Kind::outside_any_test;
  std::string_view test;  ///< the test named, in static storage
  int row = -1;           ///< the test's row when it is running, else -1
};
CrashingThread crashing_thread();

/// The rows of the table, and the name of the test a row shows: false when
/// it shows none or is changing.
std::size_t crash_watch_rows();
bool watched_test_name(std::size_t row, std::string_view& name);

}  // namespace vesk::rt
