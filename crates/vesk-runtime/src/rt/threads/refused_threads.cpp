// The waiting tests are few and look again every millisecond: a plain list
// under a lock.
#include "rt/threads/refused_threads.hpp"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <vector>

#include "rt/failures/running_tests.hpp"

namespace vesk::rt {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::uint64_t> refusals{0};

struct RefusalCall {
  void (*call)(void*) = nullptr;
  void* argument = nullptr;
  const RefusalCall* earlier = nullptr;  ///< every call made stays reachable
};
std::atomic<RefusalCall*> refusal_call{nullptr};
// The newest call made, null or not in refusal_call: a thread may still be
// reading an earlier one, so none is freed, and a leak checker sees them all.
const RefusalCall* made_calls = nullptr;

struct Waiter {
  std::uint64_t ticket = 0;
  /// Once its refusal stood: the tests running then, and when. Its test is
  /// likely to end soon, and the others wait for that rather than give up
  /// at once in turn; they stop waiting for it once a test ended, or
  /// after a while (it may go on and wait for room again).
  std::size_t gave_up_with = 0;
  Clock::time_point gave_up_at{};
};

struct Waiting {
  std::mutex mutex;
  std::uint64_t next_ticket = 0;
  std::vector<Waiter> waiters;  ///< in the order they came
};

Waiting& waiting() {
  static Waiting* const instance = new Waiting();
  return *instance;
}

// Whether the refusal of the waiter holding `ticket` stands: no other test
// holds room that its end could free.
bool refusal_stands(std::uint64_t ticket) {
  const std::size_t running = running_test_count();
  const Clock::time_point now = Clock::now();
  Waiting& all = waiting();
  const std::lock_guard lock(all.mutex);
  std::erase_if(all.waiters, [&](const Waiter& waiter) {
    return waiter.gave_up_with != 0 && (running < waiter.gave_up_with ||
                                        now - waiter.gave_up_at > std::chrono::milliseconds(100));
  });
  auto own = std::find_if(all.waiters.begin(), all.waiters.end(),
                          [ticket](const Waiter& waiter) { return waiter.ticket == ticket; });
  if (running <= 1) {
    all.waiters.erase(own);
    return true;
  }
  if (running > all.waiters.size() || own != all.waiters.begin()) return false;
  own->gave_up_with = running;
  own->gave_up_at = now;
  return true;
}

void stop_waiting(std::uint64_t ticket) {
  Waiting& all = waiting();
  const std::lock_guard lock(all.mutex);
  std::erase_if(all.waiters, [ticket](const Waiter& waiter) {
    return waiter.ticket == ticket && waiter.gave_up_with == 0;
  });
}

}  // namespace

int start_again_when_tests_leave_room(const std::function<int()>& start) {
  refusals.fetch_add(1, std::memory_order_relaxed);
  if (const RefusalCall* told = refusal_call.load(std::memory_order_acquire)) {
    told->call(told->argument);
  }
  Waiting& all = waiting();
  std::uint64_t ticket = 0;
  {
    const std::lock_guard lock(all.mutex);
    ticket = all.next_ticket++;
    all.waiters.push_back(Waiter{ticket});
  }
  int error = EAGAIN;
  const timespec pause{0, 1'000'000};
  while (!refusal_stands(ticket)) {
    ::nanosleep(&pause, nullptr);
    error = start();
    if (error != EAGAIN) break;
  }
  stop_waiting(ticket);
  return error;
}

std::uint64_t test_thread_refusals() {
  return refusals.load(std::memory_order_relaxed);
}

void on_test_thread_refusal(void (*call)(void*), void* argument) {
  RefusalCall* made = nullptr;
  if (call != nullptr) made_calls = made = new RefusalCall{call, argument, made_calls};
  refusal_call.store(made, std::memory_order_release);
}

}  // namespace vesk::rt
