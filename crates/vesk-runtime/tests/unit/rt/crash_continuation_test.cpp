// Tests of the crash handler's way on, in death-test children: a crash of a
// test's thread, or of a thread the test started, starts the program it was
// given (here a shell that says so); a crash outside any test, or an execve
// that fails, ends the process by the signal as before. SIGABRT stands for
// every fatal signal, since the sanitizers keep SIGSEGV for themselves.
#include "rt/crash/crash_continuation.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <new>
#include <thread>

#include "rt/crash/crash_report.hpp"
#include "rt/threads/thread.hpp"

namespace vesk::rt {
namespace {

// A continuation that runs `program` with a shell line that reports on
// standard error, with the size of the journal file it was given: a 16-byte
// header, no output, and 8 bytes of events at offset 80.
class Continuation {
 public:
  explicit Continuation(const char* program) {
    continuation_.program = program;
    continuation_.argv = argv_;
    continuation_.envp = envp_;
    continuation_.fd_text = journal_fd_ + 8;
    continuation_.record = &record_;
    continuation_.journal_length = &journal_length_;
    continuation_.journal = JournalMemory{
        block_,        16, 16, 64, 80, &events_, &words_->length, &words_->claimed, &reporting_,
        &words_->owner};
    continuation_.reporting = &reporting_;
    ::sigprocmask(SIG_SETMASK, nullptr, &continuation_.signal_mask);
    arm_crash_continuation(&continuation_);
  }
  ~Continuation() { disarm_crash_continuation(); }

  // The main thread's side of a report step, which journals `events` bytes.
  void begin_step() { reporting_.store(1); }
  void end_step(std::uint64_t events) {
    journal_length_.store(events);
    reporting_.store(0);
  }

 private:
  char shell_[8] = "/bin/sh";
  char option_[3] = "-c";
  char line_[96] =
      "echo \"continued with $PROBE, $(wc -c </dev/fd/$JOURNAL) "
      "bytes\" >&2; exit 3";
  char probe_[24] = "PROBE=the record";
  char journal_fd_[8 + fd_text_room] = "JOURNAL=";
  char* argv_[4] = {shell_, option_, line_, nullptr};
  char* envp_[3] = {probe_, journal_fd_, nullptr};
  CrashRecord record_{};
  std::atomic<std::uint64_t> journal_length_{8};
  std::atomic<std::uint32_t> reporting_{0};
  alignas(8) unsigned char block_[128] = {};
  // The header's live words, in its first 16 bytes.
  struct Words {
    std::atomic<std::uint64_t> length;
    std::atomic<std::uint32_t> claimed;
    std::int32_t owner;
  };
  Words* words_ = new (block_) Words{};
  std::atomic<unsigned char*> events_{block_ + 80};
  CrashContinuation continuation_;
};

TEST(CrashContinuationDeathTest, ACrashedTestStartsTheProgramAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_crash_report(1);
        const Continuation continuation("/bin/sh");
        const CrashWatch watch("suite::crashes", 7);
        std::raise(SIGABRT);
      },
      testing::ExitedWithCode(3),
      "^error: test suite::crashes died with signal SIGABRT\ncontinued with "
      "the record, 88 bytes\n$");
}

TEST(CrashContinuationDeathTest, AReportStepUnderWayEndsBeforeTheProgramStartsAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_crash_report(1);
        Continuation continuation("/bin/sh");
        continuation.begin_step();
        std::thread main_thread([&continuation] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          continuation.end_step(16);
        });
        const CrashWatch watch("suite::crashes", 7);
        std::raise(SIGABRT);
      },
      testing::ExitedWithCode(3),
      "^error: test suite::crashes died with signal SIGABRT\ncontinued with "
      "the record, 96 bytes\n$");
}

TEST(CrashContinuationDeathTest, AThreadTheTestStartedCountsAsTheTest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_crash_report(1);
        const Continuation continuation("/bin/sh");
        const CrashWatch watch("suite::starts_a_thread", 3);
        spawn_or_fail({}, [] { std::raise(SIGABRT); }).join();
      },
      testing::ExitedWithCode(3),
      "^error: test suite::starts_a_thread died with signal SIGABRT\ncontinued "
      "with the "
      "record, 88 bytes\n$");
}

TEST(CrashContinuationDeathTest, ACrashOutsideAnyTestEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_crash_report(1);
        const Continuation continuation("/bin/sh");
        { const CrashWatch finished("suite::finished", 1); }
        std::raise(SIGABRT);
      },
      testing::KilledBySignal(SIGABRT),
      "^error: a thread outside any test died with signal SIGABRT\n$");
}

TEST(CrashContinuationDeathTest, AProgramThatCannotStartLeavesTheCrashAsItWas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_crash_report(1);
        const Continuation continuation("/nonexistent/program");
        const CrashWatch watch("suite::crashes", 7);
        std::raise(SIGABRT);
      },
      testing::KilledBySignal(SIGABRT), "^error: test suite::crashes died with signal SIGABRT\n$");
}

}  // namespace
}  // namespace vesk::rt
