// Death tests: the statement runs in a forked child, and the parent judges
// how the child ended and what it wrote to standard error.
//
// The child tells the parent through a pipe of its own when the statement
// returned or threw (and then exits with status 0): an exit status alone
// could not tell a statement that returned from one that exits with the
// same status.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vesk/death.hpp>

#include "rt/output/print.hpp"
#include "rt/threads/forked_child.hpp"
#include "test_runner/serial/quoted.hpp"

namespace vesk::detail {
namespace {

// What the child writes on its note pipe before it ends on its own terms.
constexpr char returned_note = 'r';
constexpr char threw_note = 't';

struct Pipe {
  int read = -1;
  int write = -1;
};

struct ChildEnd {
  int wait_status = 0;
  std::string note;  ///< empty when the statement ended the child
  std::string out;
  std::string err;
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Forks of death tests on other threads must not inherit this one's write
// ends, or the parent would wait for their children too before it sees the
// end of its pipes: the pipes are made, and the parent's copies of their
// write ends closed, while no other death test forks.
std::mutex& forking() {
  static std::mutex mutex;
  return mutex;
}

// libstdc++'s locale facets fill their caches unguarded while a regular
// expression is read: death tests on several threads take turns with them.
std::mutex& regex_work() {
  static std::mutex mutex;
  return mutex;
}

// The turn at `mutex`, except in a child a test forked: a death test there
// runs where no other thread does, and the lock's copy may be held by the
// thread that forked it.
std::unique_lock<std::mutex> take_turn(std::mutex& mutex) {
  std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
  if (!rt::in_forked_child()) lock.lock();
  return lock;
}

[[noreturn]] void run_in_child(const std::array<Pipe, 3>& pipes, void (*run)(const void*),
                               const void* statement) {
  const Pipe& out = pipes[0];
  const Pipe& err = pipes[1];
  const Pipe& note = pipes[2];
  ::dup2(out.write, STDOUT_FILENO);
  ::dup2(err.write, STDERR_FILENO);
  // However the statement ends the child, what it printed reaches the pipe.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  for (const Pipe& pipe : pipes) ::close(pipe.read);
  ::close(out.write);
  ::close(err.write);
  std::string told(1, returned_note);
  try {
    run(statement);
  } catch (...) {
    // Named as the `threw:` line of an assertion names it.
    told = std::string(1, threw_note) + current_exception_text();
  }
  (void)rt::write_all(note.write, told);
  std::fflush(nullptr);
  ::_exit(0);
}

// Reads every pipe to its end, whichever the child writes to first.
void read_all(const std::array<Pipe, 3>& pipes, std::array<std::string*, 3> into) {
  std::array<pollfd, 3> watched{};
  for (std::size_t i = 0; i < pipes.size(); ++i) watched[i] = {pipes[i].read, POLLIN, 0};
  std::size_t open = watched.size();
  char buffer[4096];
  while (open > 0) {
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      const ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        watched[i].fd = -1;  // poll skips it from now on
        --open;
      }
    }
  }
}

// Runs the statement in a child; nothing when the child could not be made.
std::optional<ChildEnd> run_child(void (*run)(const void*), const void* statement,
                                  std::string& failure) {
  rt::watch_forks();
  std::array<Pipe, 3> pipes;
  pid_t child = -1;
  {
    const std::unique_lock<std::mutex> turn = take_turn(forking());
    for (Pipe& pipe : pipes) {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) {
        failure = std::string("no pipe for the child: ") + std::strerror(errno);
        for (Pipe& made : pipes) {
          close_fd(made.read);
          close_fd(made.write);
        }
        return std::nullopt;
      }
      pipe = {ends[0], ends[1]};
    }
    // What this process's buffers hold is written once, not again by the child.
    std::fflush(nullptr);
    child = ::fork();
    if (child == 0) run_in_child(pipes, run, statement);
    for (Pipe& pipe : pipes) close_fd(pipe.write);
  }
  if (child < 0) {
    failure = std::string("no child process: ") + std::strerror(errno);
    for (Pipe& pipe : pipes) close_fd(pipe.read);
    return std::nullopt;
  }
  ChildEnd end;
  read_all(pipes, {&end.out, &end.err, &end.note});
  for (Pipe& pipe : pipes) close_fd(pipe.read);
  while (::waitpid(child, &end.wait_status, 0) < 0 && errno == EINTR) {
  }
  return end;
}

std::string ending_text(const ChildEnd& end) {
  if (!end.note.empty()) {
    if (end.note[0] == threw_note) return "threw " + end.note.substr(1);
    return "returned from the statement";
  }
  const int status = end.wait_status;
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const char* name = ::sigabbrev_np(WTERMSIG(status));
    if (name != nullptr) return std::string("died by SIG") + name;
    return "died by signal " + std::to_string(WTERMSIG(status));
  }
  return "ended with wait status " + std::to_string(status);
}

bool ended_as(const ChildEnd& end, Ending expected) {
  if (!end.note.empty()) return false;
  const int status = end.wait_status;
  if (expected.any_death) {
    return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == expected.status;
}

// "assertion `dies, stderr matching "x"` failed" and the statement.
std::string headline(const Site& site, Ending expected, std::string_view pattern) {
  std::string text = "assertion `";
  if (expected.any_death) {
    text.append("dies");
  } else {
    text.append("exits with status ").append(std::to_string(expected.status));
  }
  if (!pattern.empty()) {
    text.append(", stderr matching ").append(test_runner::quoted(pattern));
  }
  text.append("` failed\n  expr: ").append(site.arguments);
  return text;
}

// The child's standard error, its lines under one another.
void append_stderr(std::string& text, std::string_view err) {
  text.append("\nstderr:");
  if (err.empty()) {
    text.append(" (empty)");
    return;
  }
  if (err.back() == '\n') err.remove_suffix(1);
  text.push_back(' ');
  for (const char c : err) {
    text.push_back(c);
    if (c == '\n') text.append("        ");
  }
}

}  // namespace

void expect_ending(const Site& site, bool fatal, Ending expected, std::string_view pattern,
                   void (*run)(const void*), const void* statement) {
  const auto fail = [&](const std::string& message) {
    if (fatal) fail_assertion(site.where, message);
    fail_check(site.where, message);
  };
  std::regex searched;
  std::string pattern_error;
  {
    const std::unique_lock<std::mutex> turn = take_turn(regex_work());
    try {
      searched.assign(pattern.data(), pattern.size(),
                      std::regex::ECMAScript | std::regex::multiline);
    } catch (const std::regex_error& error) {
      pattern_error = error.what();
    }
  }
  if (!pattern_error.empty()) {
    fail(headline(site, expected, pattern) +
         "\n error: not a regular expression: " + pattern_error);
    return;
  }
  std::string failure;
  const std::optional<ChildEnd> end = run_child(run, statement, failure);
  if (!end) {
    fail(headline(site, expected, pattern) + "\n error: " + failure);
    return;
  }
  if (!end->out.empty()) rt::print(end->out);
  bool matched = false;
  std::string search_error;
  {
    const std::unique_lock<std::mutex> turn = take_turn(regex_work());
    try {
      matched = std::regex_search(end->err, searched);
    } catch (const std::regex_error& error) {
      search_error = error.what();
    }
  }
  if (!search_error.empty()) {
    fail(headline(site, expected, pattern) + "\n error: searching stderr: " + search_error);
    return;
  }
  if (matched && ended_as(*end, expected)) return;
  std::string message = headline(site, expected, pattern);
  message.append("\n ended: ").append(ending_text(*end));
  append_stderr(message, end->err);
  fail(message);
}

}  // namespace vesk::detail
