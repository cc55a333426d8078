// Tests of the crash handler: what it writes before the process ends by the
// signal, run in death-test children. SIGABRT stands for every fatal signal
// here, since the sanitizers keep SIGSEGV for themselves.
#include "rt/crash/crash_report.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>
#include <variant>

#include "rt/threads/parked_thread.hpp"
#include "rt/threads/thread.hpp"

namespace vesk::rt {
namespace {

TEST(CrashReportDeathTest, NamesTheTestOfTheSignalledThreadAndTheOthersRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_crash_report(4);
        std::atomic<int> ready{0};
        auto other = [&ready](std::string_view name) {
          return std::thread([&ready, name] {
            const CrashWatch watch(name);
            ready.fetch_add(1);
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
          });
        };
        std::thread first = other("suite::waits");
        std::thread second = other("suite::also_waits");
        while (ready.load() < 2) std::this_thread::yield();
        const CrashWatch watch("suite::aborts");
        std::raise(SIGABRT);
      },
      testing::KilledBySignal(SIGABRT),
      "^error: test suite::aborts died with signal SIGABRT\n"
      "note: tests still running: suite::(also_)?waits, suite::(also_)?waits\n$");
}

TEST(CrashReportDeathTest, ATestThatEndedIsNoLongerNamed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_crash_report(2);
        { const CrashWatch finished("suite::finished"); }
        const CrashWatch watch("suite::aborts");
        std::raise(SIGABRT);
      },
      testing::KilledBySignal(SIGABRT), "^error: test suite::aborts died with signal SIGABRT\n$");
}

TEST(CrashReportDeathTest, AHandlerInstalledBeforeIsLeftInPlace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::signal(SIGABRT, [](int) { std::_Exit(7); });
        install_crash_report(1);
        const CrashWatch watch("suite::handles_its_own");
        std::raise(SIGABRT);
      },
      testing::ExitedWithCode(7), "^$");
}

// A thread the test started is named after the test while the test runs,
// and as one it started once the test has ended.
TEST(CrashReportDeathTest, AThreadATestStartedIsNamedAfterTheTest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    bool test_ended;
    const char* line;
  };
  for (const Case& c : {
           Case{false, "^error: test suite::starts died with signal SIGABRT\n$"},
           Case{true, "^error: a thread started by test suite::starts died with signal SIGABRT\n$"},
       }) {
    EXPECT_EXIT(
        {
          install_crash_report(2);
          std::atomic<bool> go{false};
          std::optional<Thread> child;
          // The child's signal ends the process.
          const auto crash_child = [&] {
            go.store(true);
            child->join();
          };
          {
            const CrashWatch watch("suite::starts");
            child.emplace(spawn_or_fail({}, [&go] {
              while (!go.load()) std::this_thread::yield();
              std::raise(SIGABRT);
            }));
            if (!c.test_ended) crash_child();
          }
          crash_child();
        },
        testing::KilledBySignal(SIGABRT), c.line);
  }
}

TEST(CrashReportDeathTest, AThreadOutsideAnyTestIsSaidToBeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_crash_report(1);
        std::raise(SIGABRT);
      },
      testing::KilledBySignal(SIGABRT),
      "^error: a thread outside any test died with signal SIGABRT\n$");
}

// A stack overflow is a crash like any other: the handler runs on the
// watch's own stack.
// The depth comes from outside, so the compiler sees no endless recursion.
std::size_t recurse(volatile char* previous, std::size_t depth) {
  volatile char frame[1024];
  frame[0] = previous != nullptr ? previous[0] : 1;
  if (depth == 0) return frame[0];
  return recurse(frame, depth - 1) + frame[1];
}

TEST(CrashReportDeathTest, StackOverflowIsReportedFromTheAlternateStack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers handle SIGSEGV themselves";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // On a thread of the C library's, and on a parked thread on a stack the
  // runtime keeps: a guard page below the stack, a signal stack of its own.
  const std::function<void(std::function<void()>)> run_on_a_thread[] = {
      [](std::function<void()> body) { std::thread(std::move(body)).join(); },
      [](std::function<void()> body) {
        auto thread = ParkedThread::park(std::get<ThreadStack>(ThreadStack::map(0)));
        std::get<ParkedThread>(thread).start("suite::overflows", std::move(body));
        (void)std::get<ParkedThread>(thread).join();
      }};
  for (const auto& run_on : run_on_a_thread) {
    EXPECT_EXIT(
        {
          install_crash_report(1);
          run_on([] {
            const CrashWatch watch("suite::overflows");
            (void)recurse(nullptr, SIZE_MAX);
          });
        },
        testing::KilledBySignal(SIGSEGV),
        "^error: test suite::overflows died with signal SIGSEGV\n$");
  }
}

}  // namespace
}  // namespace vesk::rt
