// The call the run loop hears refused threads through: once taken back, it is
// neither under way nor made again, so what it points to may go at once.
#include "rt/threads/refused_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vesk::rt {
namespace {

struct Listener {
  std::atomic<bool> alive{true};
  std::atomic<int> calls_after_end{0};
};

// Slow on purpose: a refusal that is inside it while the call is taken back
// is still inside it once the listener is gone.
void slow_call(void* raw) {
  auto* listener = static_cast<Listener*>(raw);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (!listener->alive.load()) listener->calls_after_end.fetch_add(1);
}

TEST(RefusedThreads, ACallTakenBackIsOverAndNeverMadeAgain) {
  Listener listener;
  std::atomic<bool> done{false};
  // Each refusal here is answered by a start that succeeds at its next try.
  std::thread refusing([&done] {
    while (!done.load()) {
      EXPECT_EQ(start_again_when_tests_leave_room([] { return 0; }), 0);
    }
  });
  for (int round = 0; round < 20; ++round) {
    listener.alive.store(true);
    on_test_thread_refusal(&slow_call, &listener);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    on_test_thread_refusal(nullptr, nullptr);
    listener.alive.store(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  done.store(true);
  refusing.join();
  EXPECT_EQ(listener.calls_after_end.load(), 0);
}

}  // namespace
}  // namespace vesk::rt
