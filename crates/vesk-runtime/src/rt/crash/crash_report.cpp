// The crash handler: the line that names the crashed test, then the crash
// continuation or the end of the process by the signal. Everything it
// touches is async-signal-safe: lock-free atomics, write(2), poll(2),
// sigaction(2), pause(2) and raise(3), the watches' reads and the
// continuation's own calls.
#include "rt/crash/crash_report.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rt/crash/crash_continuation.hpp"
#include "rt/crash/crash_watch.hpp"
#include "rt/output/print.hpp"
#include "rt/output/standard_descriptors.hpp"
#include "rt/threads/forked_child.hpp"

namespace vesk::rt {
namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// How long a full standard error may make the handler wait for its reader to
// take more, each time; a reader that takes nothing for longer loses the line,
// so the process still ends.
constexpr int stderr_stall_limit_ms = 5000;

// Collects a line in a fixed buffer and writes it whole when it fits.
class LineWriter {
 public:
  void append(std::string_view text) {
    while (!text.empty()) {
      if (used_ == sizeof buffer_) flush();
      const std::size_t room = sizeof buffer_ - used_;
      const std::size_t take = text.size() < room ? text.size() : room;
      std::memcpy(buffer_ + used_, text.data(), take);
      used_ += take;
      text.remove_prefix(take);
    }
  }

  void flush() {
    std::size_t done = 0;
    while (done < used_) {
      // The runner's own copy of standard error, which no test redirected.
      const int fd = console_descriptor(Stream::err);
      const ssize_t written = ::write(fd, buffer_ + done, used_ - done);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
          wait_until_writable(fd, stderr_stall_limit_ms) == 0) {
        continue;
      }
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
    used_ = 0;
  }

 private:
  char buffer_[1024];
  std::size_t used_ = 0;
};

std::string_view signal_name(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "an unknown signal";
  }
}

void report_crash(int signal) {
  // Whose thread died; the row of the test named here is left out of the note.
  const CrashingThread crashing = crashing_thread();
  LineWriter line;
  line.append("error: ");
  switch (crashing.kind) {
    case CrashingThread::Kind::test:
      line.append("test ");
      line.append(crashing.test);
      break;
    case CrashingThread::Kind::started_by_test:
      line.append("a thread started by test ");
      line.append(crashing.test);
      break;
    case CrashingThread::Kind::outside_any_test:
      line.append("a thread outside any test");
      break;
  }
  line.append(" died with signal ");
  line.append(signal_name(signal));
  line.append("\n");
  line.flush();

  bool listed = false;
  const std::size_t rows = crash_watch_rows();
  for (std::size_t i = 0; i < rows; ++i) {
    std::string_view name;
    if (static_cast<int>(i) == crashing.row || !watched_test_name(i, name)) continue;
    line.append(listed ? ", " : "note: tests still running: ");
    line.append(name);
    listed = true;
  }
  if (listed) {
    line.append("\n");
    line.flush();
  }
}

void on_fatal_signal(int signal, siginfo_t* /*info*/, void* /*context*/) {
  // A process a test forked ends by its signal, as it would without the
  // runner: the run it was copied from is not its to report or carry on.
  if (!in_forked_child()) {
    // A test's crash may carry the run on; one thread at a time does, and
    // the others wait for it before they write anything.
    WatchedTest running;
    const bool in_test = crashed_test(running);
    if (in_test && running_tests_abandoned()) {
      // The run has ended: this test is reported no more, and its thread
      // waits for the process to end.
      report_crash(signal);
      for (;;) ::pause();
    }
    bool continuing = false;
    if (in_test) {
      continuing = claim_crash_continuation();
    } else if (several_tests_running()) {
      // Nobody's crash beside several tests: they run again, one at a time.
      continuing = claim_crash_continuation();
      running = WatchedTest{no_test_crashed, nullptr};
    }
    report_crash(signal);
    if (continuing) continue_after_crash(signal, running.test, running.capture);
  }
  // Back to the default action, and the signal again: it stays blocked until
  // this handler returns, then ends the process as it would have without us.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  ::raise(signal);
}

}  // namespace

bool install_crash_report(std::size_t max_running) {
  make_crash_watch_table(max_running);
  bool installed = false;
  for (const int signal : fatal_signals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    const bool ours =
        (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == &on_fatal_signal;
    const bool default_in_force =
        (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
    installed = installed || ours;
    if (!default_in_force) continue;
    struct sigaction action {};
    action.sa_sigaction = &on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (::sigaction(signal, &action, nullptr) == 0) installed = true;
  }
  return installed;
}

bool crash_would_continue() {
  WatchedTest running;
  return !in_forked_child() && crash_continuation_armed() && crashed_test(running);
}

}  // namespace vesk::rt
