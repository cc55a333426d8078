// The snapshot signal's handler stores return addresses only (backtrace(3),
// loaded before the first snapshot, is all it calls); naming them happens
// on the asking thread.
#include "rt/threads/thread_snapshot.hpp"

#include <execinfo.h>
#include <time.h>
#include <ucontext.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "rt/failures/backtrace.hpp"

namespace vesk::rt {
namespace {

constexpr int max_frames = 64;

// One snapshot at a time: the asking thread waits for the answer.
void* snapshot_frames[max_frames];
std::atomic<int> snapshot_count{-1};

// Where the thread was interrupted: the backtrace's frames before it are the
// handler's own and those of whatever delivered the signal.
void* interrupted_at = nullptr;

void on_snapshot_signal(int, siginfo_t*, void* context) {
  const int saved_errno = errno;
#if defined(__x86_64__)
  interrupted_at =
      reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#else
  (void)context;
  interrupted_at = nullptr;
#endif
  const int count = ::backtrace(snapshot_frames, max_frames);
  snapshot_count.store(count, std::memory_order_release);
  errno = saved_errno;
}

// The first frame of the interrupted code: the one at the interrupted
// address, or past the handler's and the kernel's return frames.
int first_interrupted_frame(int count) {
  for (int i = 0; i < count; ++i) {
    if (snapshot_frames[i] == interrupted_at) return i;
  }
  return count > 2 ? 2 : count;
}

}  // namespace

int thread_snapshot_signal() {
  return SIGRTMIN + 3;
}

bool prepare_thread_snapshots() {
  // The unwinder is loaded now rather than inside the handler.
  void* warm[1];
  (void)::backtrace(warm, 1);
  struct sigaction action {};
  action.sa_sigaction = &on_snapshot_signal;
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  return ::sigaction(thread_snapshot_signal(), &action, nullptr) == 0;
}

std::string snapshot_backtrace(pthread_t thread, std::chrono::milliseconds wait) {
  snapshot_count.store(-1, std::memory_order_relaxed);
  if (::pthread_kill(thread, thread_snapshot_signal()) != 0) return {};
  const timespec pause{0, 1'000'000};
  for (auto waited = std::chrono::milliseconds(0); waited < wait;
       waited += std::chrono::milliseconds(1)) {
    const int count = snapshot_count.load(std::memory_order_acquire);
    if (count >= 0) {
      const int first = first_interrupted_frame(count);
      return count > first ? describe_backtrace(snapshot_frames + first, count - first,
                                                BacktraceStyle::short_form, true)
                           : std::string();
    }
    ::nanosleep(&pause, nullptr);
  }
  return {};
}

}  // namespace vesk::rt
