// The keeper makes one child at a time and waits for it with every signal it
// passes on blocked, taking each with sigwaitinfo rather than in a handler:
// one that arrives between two children stays pending and reaches the next
// child as soon as it is made, and a sanitizer that defers handlers cannot
// hold it back.
#include "test_runner/continuation/crash_keeper.hpp"

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "rt/crash/crash_continuation.hpp"
#include "rt/failures/running_tests.hpp"
#include "rt/threads/forked_child.hpp"
#include "test_runner/continuation/continuation.hpp"
#include "test_runner/run/stop_signals.hpp"

namespace vesk::test_runner {
namespace {

constexpr int passed_on_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2};

// Ends the keeper as `status` says its last child ended. The keeper writes no
// coverage counts and makes no leak check: all it did before the fork is in
// that child, which writes them as it ends, so they are counted once.
[[noreturn]] void end_as(int status) {
  if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
  const int signal = WTERMSIG(status);
  // The child left the core dump there is to leave.
  if (WCOREDUMP(status)) {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
  }
  end_by_signal(signal);
}

// Waits for `child` to end, passing on every other signal of `waited`;
// answers its status.
int wait_for(pid_t child, const sigset_t& waited) {
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0 && errno != EINTR) ::_exit(101);
    siginfo_t info;
    const int signal = ::sigwaitinfo(&waited, &info);
    if (signal > 0 && signal != SIGCHLD) ::kill(child, signal);
  }
}

// Whether the program's own start-up left threads running beside this one
// (a pool a static initialiser made): a forked child would have none of them.
bool other_threads_running() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  int count = 0;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(tasks);
  return count > 1;
}

}  // namespace

std::unique_ptr<Journal> keep_run_going(std::unique_ptr<Journal> journal) {
  if (journal == nullptr || journal->file() < 0) return journal;
  // The tests of such a program need its threads: each further crash starts
  // the program again instead.
  if (other_threads_running()) return journal;
  const pid_t keeper = ::getpid();
  // What the program's own code left in the C library's buffers is written
  // once, here, rather than by every child.
  std::fflush(nullptr);

  // SIGCHLD too, which must then not be ignored (an ignored one is never
  // sent, and the child is reaped by the system).
  sigset_t waited;
  sigemptyset(&waited);
  for (const int signal : passed_on_signals) sigaddset(&waited, signal);
  sigaddset(&waited, SIGCHLD);
  sigset_t mask;
  ::sigprocmask(SIG_BLOCK, &waited, &mask);
  struct sigaction child_default {};
  child_default.sa_handler = SIG_DFL;
  sigemptyset(&child_default.sa_mask);
  struct sigaction child_earlier {};
  ::sigaction(SIGCHLD, &child_default, &child_earlier);
  auto restore = [&] {
    ::sigaction(SIGCHLD, &child_earlier, nullptr);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  };

  if (journal->crash_record().test == rt::no_test_crashed) rt::note_stray_failure();
  for (;;) {
    const pid_t child = ::fork();
    if (child < 0) {
      // The run goes on here, from the journal as the last child left it.
      restore();
      std::unique_ptr<Journal> here = Journal::attach(::dup(journal->file()));
      if (here == nullptr) fail_to_continue();
      return here;
    }
    if (child == 0) {
      restore();
      // This child is the run, not a process a test forked.
      rt::carry_run_in_this_process();
      // Ends with the keeper, should that be killed outright.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != keeper) ::_exit(101);
      // The keeper's journal as this child inherited it: mapping it again
      // would take its size twice from the address space.
      journal->carry_on_for(keeper);
      return journal;
    }
    const int status = wait_for(child, waited);
    const bool test_crashed = WIFEXITED(status) &&
                              WEXITSTATUS(status) == rt::keeper_restart_status &&
                              journal->crash_record().claimed.load(std::memory_order_acquire) != 0;
    if (!test_crashed) end_as(status);
    // A crash of no test's fails the run, whatever the children after it see.
    if (journal->crash_record().test == rt::no_test_crashed) rt::note_stray_failure();
  }
}

}  // namespace vesk::test_runner
