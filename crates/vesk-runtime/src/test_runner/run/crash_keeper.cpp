// The keeper makes one child at a time and waits for it. The signals that end
// or interrupt a run are blocked whenever no child exists, so one that
// arrives in between reaches the next child as soon as it is made.
#include "test_runner/run/crash_keeper.hpp"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

#include "rt/crash_continuation.hpp"
#include "test_runner/run/continuation.hpp"

namespace vesk::test_runner {
namespace {

constexpr int passed_on_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2};

// The child the keeper waits for, or 0: the only state the signal handler
// below can reach.
std::atomic<pid_t> current_child{0};

void pass_on(int signal) {
  const pid_t child = current_child.load(std::memory_order_acquire);
  if (child > 0) ::kill(child, signal);
}

// Ends the keeper as `status` says its last child ended.
[[noreturn]] void end_as(int status) {
  if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
  const int signal = WTERMSIG(status);
  // The child left the core dump there is to leave.
  if (WCOREDUMP(status)) {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace

std::unique_ptr<Journal> keep_run_going(std::unique_ptr<Journal> journal) {
  if (journal == nullptr || journal->file() < 0) return journal;
  const pid_t keeper = ::getpid();
  // What the program's own code left in the C library's buffers is written
  // once, here, rather than by every child.
  std::fflush(nullptr);

  sigset_t passed_on;
  sigemptyset(&passed_on);
  for (const int signal : passed_on_signals) sigaddset(&passed_on, signal);
  sigset_t mask;
  ::sigprocmask(SIG_BLOCK, &passed_on, &mask);
  struct sigaction passing {};
  passing.sa_handler = pass_on;
  sigemptyset(&passing.sa_mask);
  passing.sa_flags = SA_RESTART;
  struct sigaction earlier[std::size(passed_on_signals)];
  for (std::size_t i = 0; i < std::size(passed_on_signals); ++i) {
    ::sigaction(passed_on_signals[i], &passing, &earlier[i]);
  }
  auto restore = [&] {
    for (std::size_t i = 0; i < std::size(passed_on_signals); ++i) {
      ::sigaction(passed_on_signals[i], &earlier[i], nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  };

  for (;;) {
    const pid_t child = ::fork();
    if (child < 0) {
      // The run goes on here, from the journal as the last child left it.
      restore();
      const int fd = ::dup(journal->file());
      std::unique_ptr<Journal> here = Journal::attach(fd);
      if (here == nullptr) fail_to_continue();
      return here;
    }
    if (child == 0) {
      restore();
      // Ends with the keeper, should that be killed outright.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != keeper) ::_exit(101);
      std::unique_ptr<Journal> kept = Journal::attach(::dup(journal->file()), keeper);
      if (kept == nullptr || kept->file() < 0) fail_to_continue();
      // The keeper's own view of the journal, copied into this child.
      journal.reset();
      return kept;
    }

    current_child.store(child, std::memory_order_release);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    ::sigprocmask(SIG_BLOCK, &passed_on, nullptr);
    current_child.store(0, std::memory_order_release);
    if (waited < 0) ::_exit(101);
    const bool test_crashed = WIFEXITED(status) &&
                              WEXITSTATUS(status) == rt::keeper_restart_status &&
                              journal->crash_record().claimed.load(std::memory_order_acquire) != 0;
    if (!test_crashed) end_as(status);
  }
}

}  // namespace vesk::test_runner
