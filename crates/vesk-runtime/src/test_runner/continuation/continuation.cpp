// The arrays for execve are made here, before the first test: the crash
// handler can make nothing.
#include "test_runner/continuation/continuation.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "rt/arguments.hpp"
#include "rt/exit_reports.hpp"
#include "rt/output/print.hpp"
#include "rt/output/standard_descriptors.hpp"
#include "rt/threads/thread_identity.hpp"
#include "rt/working_directory.hpp"
#include "test_runner/options/unsigned_parse.hpp"

extern char** environ;

namespace vesk::test_runner {
namespace {

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

bool names_journal(const char* entry) {
  const std::string_view text(entry);
  return text.size() > journal_fd_variable.size() && text.starts_with(journal_fd_variable) &&
         text[journal_fd_variable.size()] == '=';
}

}  // namespace

std::unique_ptr<Journal> take_continued_journal() {
  const char* value = std::getenv(journal_fd_variable.data());
  if (value == nullptr) return nullptr;
  const std::string fd_text(value);
  ::unsetenv(journal_fd_variable.data());
  // The program started again through /proc/self/exe, which the system
  // names "exe": it takes back the name it was started with.
  if (const std::vector<std::string> arguments = rt::process_arguments(); !arguments.empty()) {
    rt::set_process_name_from(arguments.front());
  }

  sigset_t crashes;
  sigemptyset(&crashes);
  for (const int signal : crash_signals) sigaddset(&crashes, signal);
  ::sigprocmask(SIG_UNBLOCK, &crashes, nullptr);

  const auto parsed = parse_unsigned(fd_text, 1u << 20);
  const std::uint64_t* fd = std::get_if<std::uint64_t>(&parsed);
  if (fd == nullptr) return nullptr;
  return Journal::attach(static_cast<int>(*fd));
}

void fail_to_continue() {
  (void)rt::write_all(rt::console_descriptor(rt::Stream::err),
                      "error: the run cannot go on after the crash: its journal is unreadable\n");
  rt::write_exit_reports();
  std::_Exit(101);
}

ArmedContinuation::ArmedContinuation(Journal& journal, const std::vector<std::string>& arguments) {
  // Copies of the arguments and of the environment as it is now (a test may
  // change the environment), with room to name the journal's file, which
  // only the crash handler makes. The strings never move once all are in
  // place.
  strings_.assign(arguments.begin(), arguments.end());
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!names_journal(*entry)) strings_.emplace_back(*entry);
  }
  strings_.push_back(std::string(journal_fd_variable) + "=" + std::string(rt::fd_text_room, '\0'));
  for (std::size_t i = 0; i < strings_.size(); ++i) {
    (i < arguments.size() ? argv_ : envp_).push_back(strings_[i].data());
  }
  argv_.push_back(nullptr);
  envp_.push_back(nullptr);

  directory_ = rt::current_directory();
  continuation_.program = "/proc/self/exe";
  if (!directory_.empty()) continuation_.directory = directory_.c_str();
  continuation_.argv = argv_.data();
  continuation_.envp = envp_.data();
  continuation_.fd_text = strings_.back().data() + journal_fd_variable.size() + 1;
  continuation_.record = &journal.crash_record();
  continuation_.journal_length = &journal.published_length();
  continuation_.reporting = &journal.reporting();
  continuation_.journal = journal.memory();
  ::sigprocmask(SIG_SETMASK, nullptr, &continuation_.signal_mask);
  // A stop signal that comes while the program starts again waits until the
  // next image can take it (see watch_stop_signals).
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&continuation_.signal_mask, signal);
  continuation_.keeper_carries_on = journal.kept() && journal.file() >= 0;
  rt::arm_crash_continuation(&continuation_);
}

ArmedContinuation::~ArmedContinuation() {
  rt::disarm_crash_continuation();
}

}  // namespace vesk::test_runner
