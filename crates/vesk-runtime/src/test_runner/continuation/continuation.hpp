// Carrying a run on after a test crashed: arming the crash handler to start
// the program again on the run's journal, and taking that journal up again
// in the program so started.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/crash/crash_continuation.hpp"
#include "test_runner/continuation/journal.hpp"

namespace vesk::test_runner {

/// Names the journal's descriptor in the program started again after a crash.
inline constexpr std::string_view journal_fd_variable = "VESK_TEST_JOURNAL_FD";

/// First thing at start: the journal that this image of the process carries
/// on, when the variable names one. The variable is removed either way, so
/// programs a test starts never see it, and the crash signals, which execve
/// may have left blocked, are unblocked.
std::unique_ptr<Journal> take_continued_journal();

/// A crash restarted the program, but its journal cannot be read back: the
/// run ends as the crash would have ended it, with the premature-exit file
/// left in place.
[[noreturn]] void fail_to_continue();

/// While it lives, a crash of a test's thread starts the program again with
/// the same arguments and environment, and the journal's descriptor named,
/// in the working directory it was made in (before any test runs).
class ArmedContinuation {
 public:
  ArmedContinuation(Journal& journal, const std::vector<std::string>& arguments);
  ~ArmedContinuation();
  ArmedContinuation(const ArmedContinuation&) = delete;
  ArmedContinuation& operator=(const ArmedContinuation&) = delete;

 private:
  std::vector<std::string> strings_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
  std::string directory_;
  rt::CrashContinuation continuation_;
};

}  // namespace vesk::test_runner
