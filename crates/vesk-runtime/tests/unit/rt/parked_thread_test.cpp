// Threads started ahead of their work: what the work finds on the thread
// (its name, its stack, its capture, fresh thread-local state on a stack used
// before) and the crash report's view of a stack overflow on such a thread.
#include "rt/parked_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "rt/capture.hpp"
#include "rt/crash_report.hpp"
#include "rt/thread.hpp"
#include "rt/thread_identity.hpp"

namespace vesk::rt {
namespace {

ThreadStack mapped(std::size_t stack_size) {
  auto stack = ThreadStack::map(stack_size);
  EXPECT_TRUE(std::holds_alternative<ThreadStack>(stack)) << std::get<int>(stack);
  return std::move(std::get<ThreadStack>(stack));
}

ParkedThread parked(ThreadStack stack) {
  auto thread = ParkedThread::park(std::move(stack));
  EXPECT_TRUE(std::holds_alternative<ParkedThread>(thread)) << std::get<int>(thread);
  return std::move(std::get<ParkedThread>(thread));
}

struct SeenOnThread {
  std::string name;
  std::string kernel_name;
  std::size_t stack_size = 0;
  void* signal_stack = nullptr;
  bool signal_stack_kept = false;  ///< after a crash watch on the thread ended
};

TEST(ParkedThread, TheWorkRunsNamedOnAStackOfTheSizeAskedFor) {
  const std::size_t minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  const struct {
    std::size_t asked;
    std::size_t expected;
  } cases[] = {{0, default_stack_size}, {100'000, 100'000}, {1, minimum}};
  for (const auto& c : cases) {
    ThreadStack stack = mapped(c.asked);
    void* const signal_stack = stack.signal_stack();
    ParkedThread thread = parked(std::move(stack));
    SeenOnThread seen;
    thread.start("suite::a_name_longer_than_fifteen_bytes", [&seen] {
      seen.name = current_thread_name();
      char kernel_name[16] = {};
      pthread_getname_np(pthread_self(), kernel_name, sizeof kernel_name);
      seen.kernel_name = kernel_name;
      pthread_attr_t attributes;
      pthread_getattr_np(pthread_self(), &attributes);
      pthread_attr_getstacksize(&attributes, &seen.stack_size);
      pthread_attr_destroy(&attributes);
      stack_t current{};
      sigaltstack(nullptr, &current);
      seen.signal_stack = current.ss_sp;
      { const CrashWatch watch("suite::a_name_longer_than_fifteen_bytes"); }
      sigaltstack(nullptr, &current);
      seen.signal_stack_kept = current.ss_sp == seen.signal_stack;
    });
    (void)thread.join();
    EXPECT_EQ(seen.name, "suite::a_name_longer_than_fifteen_bytes");
    EXPECT_EQ(seen.kernel_name, "suite::a_name_l");
    EXPECT_EQ(seen.stack_size, c.expected) << c.asked;
    EXPECT_EQ(seen.signal_stack, signal_stack);
    EXPECT_TRUE(seen.signal_stack_kept);
  }
}

thread_local int runs_on_this_thread = 0;

TEST(ParkedThread, AStackUsedBeforeCarriesNoThreadLocalStateAcross) {
  ThreadStack stack = mapped(0);
  const void* const first_low = stack.stack_low();
  int seen_first = -1;
  ParkedThread first = parked(std::move(stack));
  first.start("first", [&seen_first] { seen_first = runs_on_this_thread++; });
  stack = first.join();

  EXPECT_EQ(stack.stack_low(), first_low);
  int seen_second = -1;
  ParkedThread second = parked(std::move(stack));
  second.start("second", [&seen_second] { seen_second = runs_on_this_thread++; });
  (void)second.join();
  EXPECT_EQ(seen_first, 0);
  EXPECT_EQ(seen_second, 0);
}

TEST(ParkedThread, TakesTheCaptureOfWhoHandsTheWorkOverWhileInheritanceIsOn) {
  const bool inherited_before = capture_inheritance();
  for (const bool inherit : {true, false}) {
    set_capture_inheritance(inherit);
    ParkedThread thread = parked(mapped(0));
    auto buffer = std::make_shared<CaptureBuffer>();
    CaptureHandle previous = set_thread_capture(buffer);
    CaptureBuffer* seen = buffer.get();
    thread.start("captured", [&seen] { seen = thread_capture().get(); });
    set_thread_capture(std::move(previous));
    (void)thread.join();
    EXPECT_EQ(seen, inherit ? buffer.get() : nullptr) << inherit;
  }
  set_capture_inheritance(inherited_before);
}

TEST(ParkedThread, AFailureStopsOnlyTheWorkAndAThreadNeverHandedWorkEndsWithItsHandle) {
  std::atomic<int> runs{0};
  { ParkedThread never_started = parked(mapped(0)); }
  ParkedThread failing = parked(mapped(0));
  failing.start("fails", [&runs] {
    ++runs;
    const CaptureHandle quiet = std::make_shared<CaptureBuffer>();
    set_thread_capture(quiet);
    panic("stops here");
  });
  (void)failing.join();
  EXPECT_EQ(runs.load(), 1);
}

// The depth comes from outside, so the compiler sees no endless recursion.
std::size_t recurse(volatile char* previous, std::size_t depth) {
  volatile char frame[1024];
  frame[0] = previous != nullptr ? previous[0] : 1;
  if (depth == 0) return frame[0];
  return recurse(frame, depth - 1) + frame[1];
}

// The stack ends in a guard page, and the handler runs on the thread's own
// signal stack.
TEST(ParkedThreadDeathTest, AStackOverflowIsReportedForTheTestOnTheThread) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers handle SIGSEGV themselves";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_crash_report(1);
        ParkedThread thread = parked(mapped(0));
        thread.start("suite::overflows", [] {
          const CrashWatch watch("suite::overflows");
          (void)recurse(nullptr, SIZE_MAX);
        });
        (void)thread.join();
      },
      testing::KilledBySignal(SIGSEGV),
      "^error: test suite::overflows died with signal SIGSEGV\n$");
}

}  // namespace
}  // namespace vesk::rt
