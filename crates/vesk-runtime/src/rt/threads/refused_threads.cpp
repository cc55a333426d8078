// The waiting tests are few and look again every millisecond: a plain list
// under a lock.
#include "rt/threads/refused_threads.hpp"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "rt/failures/running_tests.hpp"
#include "rt/failures/test_record.hpp"
#include "rt/output/print.hpp"
#include "rt/threads/parked_thread.hpp"

namespace vesk::rt {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::uint64_t> refusals{0};

// Whether the process has a limit of address space (see
// note_address_space_limit): written only where it has one.
constinit std::atomic<bool> address_space_limited{false};

// The call the run loop made, under a lock that each refusal holds while it
// makes the call: once the run loop takes its call back, no refusal is still
// inside it, and whatever its argument points to may go.
struct RefusalCall {
  std::mutex mutex;
  void (*call)(void*) = nullptr;
  void* argument = nullptr;
};

RefusalCall& refusal_call() {
  static RefusalCall* const instance = new RefusalCall();
  return *instance;
}

struct Waiter {
  std::uint64_t ticket = 0;
  Clock::time_point came_at{};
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

enum class Refusal { waits, stands_alone, stands_beside_others };

// Whether the refusal of the waiter holding `ticket` stands: no other test
// holds room that its end could free (it runs alone), or every other test
// waits for room too (it waited longest).
Refusal refusal_stands(std::uint64_t ticket) {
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
    // Room the runner holds goes back as it hears of the refusal, and room
    // of threads that have just ended a little after they were joined.
    const Clock::duration waited = now - own->came_at;
    if (waited < std::chrono::milliseconds(10) ||
        (idle_parked_threads() > 0 && waited < std::chrono::seconds(1))) {
      return Refusal::waits;
    }
    all.waiters.erase(own);
    return Refusal::stands_alone;
  }
  if (running > all.waiters.size() || own != all.waiters.begin()) return Refusal::waits;
  own->gave_up_with = running;
  own->gave_up_at = now;
  return Refusal::stands_beside_others;
}

void stop_waiting(std::uint64_t ticket) {
  Waiting& all = waiting();
  const std::lock_guard lock(all.mutex);
  std::erase_if(all.waiters, [ticket](const Waiter& waiter) {
    return waiter.ticket == ticket && waiter.gave_up_with == 0;
  });
}

// The refusal goes back to the test. Beside others, the run loop may run the
// test again alone; alone, its output says which limit it likely met.
void tell_test_of_refusal(bool alone) {
  const TestRecordHandle& record = thread_test_record();
  if (record == nullptr) return;
  if (!alone) {
    record->note_refused_beside_others();
    return;
  }
  try {
    eprint(
        "note: the system refused this test a thread (EAGAIN) while no other test ran: the "
        "process is at its limit of processes and threads (ulimit -u) or of address space "
        "(ulimit -v)\n");
  } catch (...) {
    // No memory for the note: the refusal itself still reaches the test.
  }
}

}  // namespace

int start_again_when_tests_leave_room(const std::function<int()>& start) {
  refusals.fetch_add(1, std::memory_order_relaxed);
  {
    RefusalCall& told = refusal_call();
    const std::lock_guard lock(told.mutex);
    if (told.call != nullptr) told.call(told.argument);
  }
  Waiting& all = waiting();
  std::uint64_t ticket = 0;
  {
    const std::lock_guard lock(all.mutex);
    ticket = all.next_ticket++;
    all.waiters.push_back(Waiter{ticket, Clock::now()});
  }
  int error = EAGAIN;
  const timespec pause{0, 1'000'000};
  Refusal refusal = Refusal::waits;
  while ((refusal = refusal_stands(ticket)) == Refusal::waits) {
    ::nanosleep(&pause, nullptr);
    error = start();
    if (error != EAGAIN) break;
  }
  stop_waiting(ticket);
  if (error == EAGAIN) tell_test_of_refusal(refusal == Refusal::stands_alone);
  return error;
}

std::uint64_t test_thread_refusals() {
  return refusals.load(std::memory_order_relaxed);
}

void note_address_space_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    address_space_limited.store(true, std::memory_order_relaxed);
  }
}

void wait_for_room_to_set_up() {
  // A thread of a program with room to spare starts without the probe.
  if (!address_space_limited.load(std::memory_order_relaxed) &&
      refusals.load(std::memory_order_relaxed) == 0) {
    return;
  }
  const timespec pause{0, 1'000'000};
  for (int tries = 0; tries < 1000; ++tries) {
    // Enough to see that a page can be had, for a thread with no memory
    // arena of its own yet.
    void* probe = std::malloc(64);
    if (probe != nullptr) {
      std::free(probe);
      return;
    }
    ::nanosleep(&pause, nullptr);
  }
}

void on_test_thread_refusal(void (*call)(void*), void* argument) {
  RefusalCall& told = refusal_call();
  const std::lock_guard lock(told.mutex);
  told.call = call;
  told.argument = argument;
}

}  // namespace vesk::rt
