// pthread_sigmask leaves out the C library's own signals (thread
// cancellation, set*id), which no mask may block.
#include "rt/threads/signal_routing.hpp"

#include <pthread.h>

#include <atomic>

#include "rt/threads/thread_snapshot.hpp"

namespace vesk::rt {
namespace {

sigset_t tests_signals() {
  sigset_t signals;
  sigfillset(&signals);
  for (const int kept : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGTERM, SIGINT,
                         SIGHUP, thread_snapshot_signal()}) {
    sigdelset(&signals, kept);
  }
  return signals;
}

sigset_t test_mask;
std::atomic<bool> test_mask_set{false};

}  // namespace

SignalsToTests::SignalsToTests() {
  const sigset_t blocked = tests_signals();
  ::pthread_sigmask(SIG_BLOCK, &blocked, &before_);
  test_mask = before_;
  test_mask_set.store(true, std::memory_order_release);
}

SignalsToTests::~SignalsToTests() {
  test_mask_set.store(false, std::memory_order_release);
  ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void use_test_signal_mask() {
  if (test_mask_set.load(std::memory_order_acquire)) {
    ::pthread_sigmask(SIG_SETMASK, &test_mask, nullptr);
  }
}

void block_test_signals() {
  if (!test_mask_set.load(std::memory_order_acquire)) return;
  const sigset_t blocked = tests_signals();
  ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

}  // namespace vesk::rt
