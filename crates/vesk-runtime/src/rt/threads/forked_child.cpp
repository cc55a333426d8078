// The fork watch: a handler the C library calls in every forked child.
#include "rt/threads/forked_child.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "rt/output/capture.hpp"

namespace vesk::rt {
namespace {

std::atomic<bool> forked{false};

void on_fork_in_child() {
  forked.store(true, std::memory_order_relaxed);
  // The child's copy of the buffer would be read by nobody.
  (void)set_thread_capture(nullptr);
}

}  // namespace

void watch_forks() {
  static const bool watching = ::pthread_atfork(nullptr, nullptr, &on_fork_in_child) == 0;
  (void)watching;
}

bool in_forked_child() {
  return forked.load(std::memory_order_relaxed);
}

void carry_run_in_this_process() {
  forked.store(false, std::memory_order_relaxed);
}

void end_forked_child(bool failed) {
  std::fflush(nullptr);
  ::_exit(failed ? 101 : 0);
}

}  // namespace vesk::rt
