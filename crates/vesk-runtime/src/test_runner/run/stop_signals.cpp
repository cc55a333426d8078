// The stop signals' handler only notes the signal and wakes the run loop.
#include "test_runner/run/stop_signals.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace vesk::test_runner {
namespace {

constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> received{0};
std::atomic<ResultQueue*> woken{nullptr};

void on_stop_signal(int signal) {
  int none = 0;
  if (!received.compare_exchange_strong(none, signal)) {
    // The second one ends the process now.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal, &default_action, nullptr);
    ::raise(signal);
    return;
  }
  if (ResultQueue* queue = woken.load()) queue->interrupt();
}

}  // namespace

void watch_stop_signals(bool restarted) {
  sigset_t ours;
  sigemptyset(&ours);
  struct sigaction action {};
  action.sa_handler = &on_stop_signal;
  // Without SA_RESTART: the run loop's wait ends with the signal, which a
  // sanitizer that delivers handlers only at its own safe points needs.
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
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
  }
  if (restarted) ::pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);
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

void end_by_signal(int signal) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace vesk::test_runner
