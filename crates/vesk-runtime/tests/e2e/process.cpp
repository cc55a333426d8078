// fork/exec with pipes or a pseudo-terminal, collecting both output streams.
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vesk::e2e {
namespace {

// Variables that change what a program under test does. They are left out
// of what it inherits, so that a CI engine running this suite sharded, or
// with a report file, does not reach the programs it tests; a test sets
// them itself when it needs them.
bool inherited_by_programs_under_test(const std::string& name) {
  static const std::set<std::string, std::less<>> ci_variables = {"TERM",
                                                                  "TEST_TOTAL_SHARDS",
                                                                  "TEST_SHARD_INDEX",
                                                                  "TEST_SHARD_STATUS_FILE",
                                                                  "XML_OUTPUT_FILE",
                                                                  "TEST_PREMATURE_EXIT_FILE",
                                                                  "TESTBRIDGE_TEST_ONLY"};
  return !name.starts_with("VESK_") && !ci_variables.contains(name);
}

std::vector<std::string> child_environment(const Invocation& invocation) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    std::string name = text.substr(0, equals);
    if (!inherited_by_programs_under_test(name)) continue;
    variables[name] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : invocation.env) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

void drain(int fd_out, int fd_err, std::string& out, std::string& err) {
  pollfd fds[2] = {{fd_out, POLLIN, 0}, {fd_err, POLLIN, 0}};
  int open_count = (fd_out >= 0) + (fd_err >= 0);
  if (fd_out < 0) fds[0].fd = -1;
  if (fd_err < 0) fds[1].fd = -1;
  char buffer[65536];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        // A pseudo-terminal reports EIO once the child side is closed.
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

// Whether the child has ended, without reaping it.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// The slow reader: collects nothing until the pipe is all but full (or the
// child has ended), then gives the child time to meet the full pipe. How long
// this takes decides only how long the child waits, never what it writes.
void let_pipe_fill(int read_end, pid_t pid) {
  const int capacity = ::fcntl(read_end, F_GETPIPE_SZ);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    int buffered = 0;
    ::ioctl(read_end, FIONREAD, &buffered);
    // Pieces are merged into the pipe's pages, so a full pipe may still have
    // a few hundred bytes to spare.
    if (buffered >= capacity - 4096 || has_ended(pid)) break;
    if (std::chrono::steady_clock::now() > give_up) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Makes the pipe's writing end non-blocking and writes into it until it
// takes no more; answers how many bytes went in.
std::size_t fill_nonblocking(int write_end) {
  if (::fcntl(write_end, F_SETFL, ::fcntl(write_end, F_GETFL) | O_NONBLOCK) != 0) {
    throw std::runtime_error("fcntl failed");
  }
  std::size_t filled = 0;
  const std::string filling(4096, '.');
  for (std::size_t piece = filling.size(); piece > 0; piece /= 2) {
    for (;;) {
      const ssize_t written = ::write(write_end, filling.data(), piece);
      if (written <= 0) break;
      filled += static_cast<std::size_t>(written);
    }
  }
  return filled;
}

// Waits until the child has ended, or for at most `limit`.
void wait_for_end(pid_t pid, std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!has_ended(pid) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

std::string bin_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  return std::string(VESK_BIN_DIR) + "/" + name;
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

std::string read_source_file(const std::string& relative_path) {
  return read_file(std::string(VESK_SOURCE_DIR) + "/" + relative_path);
}

TempDir::TempDir() {
  // temp_directory_path reads TMPDIR and falls back to /tmp.
  std::string pattern = (std::filesystem::temp_directory_path() / "vesk-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = std::move(pattern);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Completed run(const Invocation& invocation) {
  const std::string path = bin_path(invocation.program);
  std::vector<std::string> argv_text{invocation.argv0.value_or(path)};
  argv_text.insert(argv_text.end(), invocation.args.begin(), invocation.args.end());
  const std::vector<std::string> env_text = child_environment(invocation);
  std::vector<char*> argv;
  for (const std::string& arg : argv_text) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& var : env_text) envp.push_back(const_cast<char*>(var.c_str()));
  envp.push_back(nullptr);

  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::size_t err_filling =
      invocation.full_nonblocking_stderr ? fill_nonblocking(err_pipe[1]) : 0;
  const StdoutMode mode = invocation.stdout_mode;
  if (mode == StdoutMode::pipe || mode == StdoutMode::closed_pipe ||
      mode == StdoutMode::slow_nonblocking_pipe) {
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  if (mode == StdoutMode::slow_nonblocking_pipe &&
      ::fcntl(out_pipe[1], F_SETFL, ::fcntl(out_pipe[1], F_GETFL) | O_NONBLOCK) != 0) {
    throw std::runtime_error("fcntl failed");
  }
  if (mode == StdoutMode::closed_pipe) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }

  int terminal = -1;
  pid_t pid;
  if (mode == StdoutMode::terminal) {
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 200;
    pid = ::forkpty(&terminal, nullptr, nullptr, &size);
  } else {
    pid = ::fork();
  }
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(err_pipe[1], STDERR_FILENO);
    if (mode != StdoutMode::terminal) {
      // Before standard output may be closed, so /dev/null cannot land on it.
      const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      ::dup2(null_in, STDIN_FILENO);
    }
    switch (mode) {
      case StdoutMode::pipe:
      case StdoutMode::closed_pipe:
      case StdoutMode::slow_nonblocking_pipe:
        ::dup2(out_pipe[1], STDOUT_FILENO);
        break;
      case StdoutMode::closed:
        ::close(STDOUT_FILENO);
        break;
      case StdoutMode::dev_full: {
        const int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, STDOUT_FILENO);
        ::close(full);
        break;
      }
      case StdoutMode::terminal:
        break;  // forkpty made the terminal standard input, output and error
    }
    ::execve(path.c_str(), argv.data(), envp.data());
    std::_Exit(127);
  }

  ::close(err_pipe[1]);
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  Completed completed;
  const int out_fd = mode == StdoutMode::terminal ? terminal : out_pipe[0];
  if (mode == StdoutMode::slow_nonblocking_pipe) let_pipe_fill(out_fd, pid);
  if (invocation.full_nonblocking_stderr) wait_for_end(pid, std::chrono::milliseconds(500));
  drain(out_fd, err_pipe[0], completed.out, completed.err);
  completed.err.erase(0, err_filling);

  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) {
    completed.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    completed.signal = WTERMSIG(wait_status);
  }
  return completed;
}

Invocation::Environment fatal_signals_to_the_program(Invocation::Environment env) {
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  for (const char* variable : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* inherited = std::getenv(variable);
    std::string options = inherited != nullptr ? std::string(inherited) + ":" : "";
    env[variable] = options + "handle_segv=0:handle_sigbus=0:handle_abort=0";
  }
  return env;
}

}  // namespace vesk::e2e
