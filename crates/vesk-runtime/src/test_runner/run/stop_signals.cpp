// The stop signals' handler only notes the signal, wakes the run loop and
// starts the ticks that keep the console from holding the run up.
#include "test_runner/run/stop_signals.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

namespace vesk::test_runner {
namespace {

constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};

/// How often the run loop's thread is interrupted after a stop signal, and
/// how many of those interruptions may find it waiting on the console
/// before the console is left behind.
constexpr long tick_ns = 50'000'000;
constexpr int ticks_until_console_left = 8;

std::atomic<int> received{0};
std::atomic<ResultQueue*> woken{nullptr};
/// The signals this run took over, as a bit per signal number.
std::atomic<unsigned> taken{0};
/// The thread that runs the run loop and writes the console (its kernel id).
std::atomic<pid_t> run_thread{0};
/// The timer that interrupts it after a stop signal; -1: none yet.
std::atomic<int> tick_timer{-1};
/// The console descriptor being written, or -1.
std::atomic<int> console_in_write{-1};
std::atomic<int> ticks_in_console_write{0};
/// The console descriptors left behind, as a bit per descriptor (standard
/// output and error, or a descriptor of the runner's own in their place).
std::atomic<std::uint64_t> consoles_left{0};

constexpr std::uint64_t descriptor_bit(int fd) {
  return fd >= 0 && fd < 64 ? std::uint64_t{1} << fd : 0;
}

void leave_console(int fd) {
  consoles_left.fetch_or(descriptor_bit(fd));
}

void set_default_action(int signal) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
}

// Direct system calls: the C library's timer functions are not meant for a
// signal handler.
void start_ticks(int signal) {
  const pid_t thread = run_thread.load();
  if (thread == 0) return;
  struct sigevent event {};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = signal;
  event._sigev_un._tid = thread;
  int timer = -1;
  // Fails in a process forked by a test, which the run's thread is not in.
  if (::syscall(SYS_timer_create, CLOCK_MONOTONIC, &event, &timer) != 0) return;
  tick_timer.store(timer);
  const itimerspec every{{0, tick_ns}, {0, tick_ns}};
  ::syscall(SYS_timer_settime, timer, 0, &every, nullptr);
}

// A tick only interrupts what the run loop's thread waits on; one that finds
// it waiting on the console counts against the console.
void on_tick() {
  const int fd = console_in_write.load();
  if (fd >= 0 && ticks_in_console_write.fetch_add(1) + 1 >= ticks_until_console_left) {
    // Each console gets its own time.
    ticks_in_console_write.store(0);
    leave_console(fd);
  }
}

void on_stop_signal(int signal, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  int none = 0;
  if (info != nullptr && info->si_code == SI_TIMER && tick_timer.load() != -1 &&
      info->si_timerid == tick_timer.load()) {
    on_tick();
  } else if (received.compare_exchange_strong(none, signal)) {
    start_ticks(signal);
    if (ResultQueue* queue = woken.load()) queue->interrupt();
  } else {
    // The second one ends the process now.
    set_default_action(signal);
    ::raise(signal);
  }
  errno = saved_errno;
}

}  // namespace

void watch_stop_signals(bool restarted) {
  run_thread.store(static_cast<pid_t>(::syscall(SYS_gettid)));
  sigset_t ours;
  sigemptyset(&ours);
  struct sigaction action {};
  action.sa_sigaction = &on_stop_signal;
  // Without SA_RESTART: the run loop's wait ends with the signal, which a
  // sanitizer that delivers handlers only at its own safe points needs, and
  // so does a write to a console that does not take it.
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  unsigned bits = 0;
  for (const int signal : stop_signals) {
    // Set, and put back what was there unless it was the default action:
    // one system call per signal in the usual case.
    struct sigaction previous {};
    if (::sigaction(signal, &action, &previous) != 0) continue;
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) {
      ::sigaction(signal, &previous, nullptr);
      continue;
    }
    sigaddset(&ours, signal);
    bits |= 1U << signal;
  }
  taken.store(bits);
  if (restarted) ::pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);
}

int stop_watching_stop_signals() {
  const unsigned bits = taken.exchange(0);
  for (const int signal : stop_signals) {
    if ((bits & (1U << signal)) != 0) set_default_action(signal);
  }
  // One that came before the default action was back was heard.
  return received.load();
}

void wake_on_stop_signal(ResultQueue* queue) {
  woken.store(queue);
  // A signal that came before there was a queue to wake.
  if (queue != nullptr && received.load() != 0) queue->interrupt();
}

int stop_signal_received() {
  return received.load(std::memory_order_relaxed);
}

const char* stop_signal_name(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

int write_to_console(int fd, std::string_view bytes) {
  console_in_write.store(fd);
  int error = 0;
  while (!bytes.empty() && (consoles_left.load() & descriptor_bit(fd)) == 0) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written == 0) {
      error = EIO;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      error = errno;
      break;
    }
    // A descriptor inherited with O_NONBLOCK answers EAGAIN when full: wait,
    // as long as no tick ends the wait.
    pollfd writable{fd, POLLOUT, 0};
    if (::poll(&writable, 1, -1) < 0 && errno != EINTR) {
      error = errno;
      break;
    }
    if ((writable.revents & POLLNVAL) != 0) {
      error = EBADF;
      break;
    }
  }
  console_in_write.store(-1);
  if (stop_signal_received() == 0) return error;
  // Stopped: the run ends by the signal whatever the console did, and what
  // has not gone out by now goes nowhere.
  if (error != 0) leave_console(fd);
  return 0;
}

void end_by_signal(int signal) {
  set_default_action(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace vesk::test_runner
