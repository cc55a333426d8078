// Threads started ahead of their work: what the work finds on the thread (its
// name, its stack, its signal stack, its capture, fresh thread-local state on
// a stack used before). A stack overflow on one is a crash report test.
#include "rt/threads/parked_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "rt/crash/crash_report.hpp"
#include "rt/output/capture.hpp"
#include "rt/threads/thread.hpp"
#include "thread_facts.hpp"

namespace vesk::rt {
namespace {

// Checks what work finds on a thread that was parked before the work was handed over. A stack is
// mapped, moved into a parked thread and, once the work has run, handed back by join, so one stack
// can serve two threads in turn. Locals that the work writes are read only after join.
ThreadStack mapped(std::size_t stack_size) {
  auto stack = ThreadStack::map(stack_size);
  EXPECT_TRUE(std::holds_alternative<ThreadStack>(stack)) << std::get<int>(stack);
  return std::move(std::get<ThreadStack>(stack));
}

ParkedThread parked(ThreadStack stack) {
  auto thread = ParkedThread::park(std::move(stack));
  // The int is read only when the check fails, since std::get throws for an alternative the
  // variant does not hold. After a failed check the last get throws and so ends the test.
  EXPECT_TRUE(std::holds_alternative<ParkedThread>(thread)) << std::get<int>(thread);
  return std::move(std::get<ParkedThread>(thread));
}

// Filled in on the parked thread and compared on the test's own thread after join.
struct SeenOnThread {
  testing::ThreadFacts facts;
  void* signal_stack = nullptr;
  bool signal_stack_kept = false;  ///< after a crash watch on the thread ended
};

TEST(ParkedThread, TheWorkRunsNamedOnAStackOfTheSizeAskedFor) {
  const std::size_t minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  // Asking for 0 gives the default size, and asking for 1 byte is raised to the minimum a thread
  // may have.
  const struct {
    std::size_t asked;
    std::size_t expected;
  } cases[] = {{0, default_stack_size}, {100'000, 100'000}, {1, minimum}};
  for (const auto& c : cases) {
    ThreadStack stack = mapped(c.asked);
    // Read now, because the next line moves the stack into the thread.
    void* const signal_stack = stack.signal_stack();
    ParkedThread thread = parked(std::move(stack));
    SeenOnThread seen;
    thread.start("suite::a_name_longer_than_fifteen_bytes", [&seen] {
      seen.facts = testing::current_thread_facts();
      stack_t current{};
      // With a null first argument sigaltstack only reports the current signal stack and changes
      // nothing.
      sigaltstack(nullptr, &current);
      seen.signal_stack = current.ss_sp;
      { const CrashWatch watch("suite::a_name_longer_than_fifteen_bytes"); }
      sigaltstack(nullptr, &current);
      seen.signal_stack_kept = current.ss_sp == seen.signal_stack;
    });
    (void)thread.join();
    EXPECT_EQ(seen.facts.name, "suite::a_name_longer_than_fifteen_bytes");
    // Linux keeps 15 bytes of a thread name: the 7 of "suite::" and the 8 of "a_name_l".
    EXPECT_EQ(seen.facts.kernel_name, "suite::a_name_l");
    EXPECT_TRUE(testing::is_stack_of(seen.facts.stack_size, c.expected))
        << c.asked << ": " << seen.facts.stack_size;
    // Under a sanitizer the thread keeps the signal stack the sanitizer gave it.
    if (signal_stack != nullptr) {
      EXPECT_EQ(seen.signal_stack, signal_stack);
    }
    EXPECT_TRUE(seen.signal_stack_kept);
  }
}

// The second run would see 1 here if thread-local storage outlived the first thread on the reused
// stack.
thread_local int runs_on_this_thread = 0;

TEST(ParkedThread, AStackUsedBeforeCarriesNoThreadLocalStateAcross) {
  ThreadStack stack = mapped(0);
  const void* const first_low = stack.stack_low();
  int seen_first = -1;
  ParkedThread first = parked(std::move(stack));
  first.start("first", [&seen_first] { seen_first = runs_on_this_thread++; });
  stack = first.join();

  // The same low address shows that the memory really is reused; without that, the second zero
  // would prove nothing.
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
    // Starts out non-null, so the null expected with inheritance off can only come from the work.
    CaptureBuffer* seen = buffer.get();
    thread.start("captured", [&seen] { seen = thread_capture().get(); });
    // The capture is taken away right after start, perhaps before the work looks, so the thread
    // must have received it at the handover.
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
    // Takes the report of the expected failure, which would otherwise show up in the test output.
    const CaptureHandle quiet = std::make_shared<CaptureBuffer>();
    set_thread_capture(quiet);
    panic("stops here");
  });
  (void)failing.join();
  // Getting here at all shows that the failure ended neither the process nor the join.
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace vesk::rt
