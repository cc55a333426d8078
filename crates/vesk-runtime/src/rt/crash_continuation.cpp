// The crash handler's way on: everything here runs inside a signal handler,
// so it uses only lock-free atomics, memcpy, clock_gettime, sigprocmask,
// fcntl, sched_yield and execve.
#include "rt/crash_continuation.hpp"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <ctime>

#include "rt/capture.hpp"

namespace vesk::rt {
namespace {

std::atomic<const CrashContinuation*> armed{nullptr};

std::int64_t monotonic_now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

void arm_crash_continuation(const CrashContinuation* continuation) {
  armed.store(continuation, std::memory_order_release);
}

void disarm_crash_continuation() {
  armed.store(nullptr, std::memory_order_release);
}

bool crash_continuation_armed() {
  return armed.load(std::memory_order_acquire) != nullptr;
}

bool claim_crash_continuation() {
  const CrashContinuation* continuation = armed.load(std::memory_order_acquire);
  if (continuation == nullptr) return false;
  std::uint32_t free = 0;
  if (!continuation->record->claimed.compare_exchange_strong(free, 1, std::memory_order_acq_rel)) {
    for (;;) ::pause();
  }
  continuation->record->journal_length =
      continuation->journal_length->load(std::memory_order_acquire);
  return true;
}

void continue_after_crash(int signal, std::uint64_t test, CaptureBuffer* capture) {
  const CrashContinuation* continuation = armed.load(std::memory_order_acquire);
  if (continuation == nullptr) return;
  CrashRecord& record = *continuation->record;
  record.signal = signal;
  record.test = test;
  record.crashed_at_ns = monotonic_now_ns();
  record.output_size = capture != nullptr ? capture->copy_when_free(continuation->output,
                                                                    continuation->output_capacity)
                                          : 0;

  // execve keeps the signal mask, and this signal is blocked while its
  // handler runs: the program starts again with the mask it first had.
  ::sigprocmask(SIG_SETMASK, &continuation->signal_mask, nullptr);
  ::fcntl(continuation->kept_fd, F_SETFD, 0);
  ::execve(continuation->program, continuation->argv, continuation->envp);
  // The program cannot be started again: the crash ends the process.
  ::fcntl(continuation->kept_fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace vesk::rt
