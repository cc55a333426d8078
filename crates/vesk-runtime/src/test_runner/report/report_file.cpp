// The report file: written without a name where the file system allows it,
// else under a temporary name, and put at its path in one step.
#include "test_runner/report/report_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "rt/output/print.hpp"
#include "rt/working_directory.hpp"

namespace vesk::test_runner {
namespace {

constexpr std::string_view temporary_infix = ".tmp.";

std::string temporary_path_for(const std::string& path, int attempt) {
  std::string temporary = path;
  temporary.append(temporary_infix).append(std::to_string(::getpid()));
  if (attempt > 0) temporary.append(".").append(std::to_string(attempt));
  return temporary;
}

constexpr std::size_t block_size = 64 * 1024;

// The directory of `path` as open(2) takes it, and the name within it.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the report goes: a symbolic link at `path` (or a chain of them) is
// followed to its target, so the link stays and the target gets the report.
// Answers the path, or ELOOP for links that lead round in a circle.
std::variant<std::string, int> final_target(std::string path) {
  for (int links = 0; links < 40; ++links) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length < 0 || static_cast<std::size_t>(length) == sizeof target) return path;
    const std::string_view link(target, static_cast<std::size_t>(length));
    if (link.starts_with('/')) {
      path.assign(link);
    } else {
      const std::size_t slash = path.rfind('/');
      path.erase(slash == std::string::npos ? 0 : slash + 1).append(link);
    }
  }
  return ELOOP;
}

// The process id a temporary name of `prefix` carries ("PREFIX<pid>" or
// "PREFIX<pid>.<attempt>"), or 0 for any other name.
pid_t pid_of_temporary(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end == name.data() || pid <= 0) return 0;
  std::string_view rest(end, static_cast<std::size_t>(name.data() + name.size() - end));
  if (rest.empty()) return pid;
  if (!rest.starts_with('.') || rest.size() == 1) return 0;
  for (const char c : rest.substr(1)) {
    if (c < '0' || c > '9') return 0;
  }
  return pid;
}

// Removes the temporary files of `path` that runs which died before putting
// them in place left behind: those whose process is gone. A file of a
// process still alive, or of any other name, stays.
void remove_stale_temporaries(const std::string& path) {
  DIR* directory = ::opendir(directory_of(path).c_str());
  if (directory == nullptr) return;
  const std::string prefix = file_name_of(path).append(temporary_infix);
  while (const dirent* entry = ::readdir(directory)) {
    const pid_t pid = pid_of_temporary(entry->d_name, prefix);
    if (pid != 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
      ::unlinkat(::dirfd(directory), entry->d_name, 0);
    }
  }
  ::closedir(directory);
}

// A file without a name in `directory`, or -1 with errno set. Where the file
// system has no such files, or a name cannot be given to one later (through
// /proc), the errno is EOPNOTSUPP.
int open_unnamed(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // An older kernel takes the flag for O_DIRECTORY alone.
    if (errno == EISDIR) errno = EOPNOTSUPP;
    return -1;
  }
  if (::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) != 0) {
    ::close(fd);
    errno = EOPNOTSUPP;
    return -1;
  }
  return fd;
}

// A temporary file beside `path` under a name of our own, so the rename
// stays in one file system. A leftover of a dead process with the same id is
// never reused. Answers the descriptor, or -1 with errno set.
int open_named(const std::string& path, std::string& temporary) {
  for (int attempt = 0;; ++attempt) {
    temporary = temporary_path_for(path, attempt);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST || attempt >= 100) return fd;
  }
}

// Whether `path` names, links followed, something that is written in place
// rather than replaced: neither a regular file nor a directory (which is
// refused later), nor nothing. Asked before the links are followed by hand:
// a process's descriptor links (/dev/stdout onto a pipe) lead to no path.
bool written_in_place(const std::string& path, struct stat& info) {
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

bool stopping(ReportFile::StopWaiting stop_waiting) {
  return stop_waiting != nullptr && stop_waiting();
}

// Opens `path` to write to it as a shell redirection does: neither created
// nor truncated, and a FIFO waits for its reader; once a stop is asked for,
// a FIFO without a reader fails at once (ENXIO). Answers the descriptor, or
// -1 with errno set.
int open_in_place(const std::string& path, ReportFile::StopWaiting stop_waiting) {
  for (;;) {
    const bool stop = stopping(stop_waiting);
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (stop ? O_NONBLOCK : 0));
    if (fd >= 0) {
      if (stop) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    // The stop handler interrupts the wait without restarting it.
    if (errno != EINTR || stopping(stop_waiting)) return -1;
  }
}

// Writes `bytes` whole; answers 0 or the errno. A write that waits ends
// with EINTR once a stop is asked for.
int write_waiting(int fd, std::string_view bytes, ReportFile::StopWaiting stop_waiting) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written == 0) return EIO;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Shared with a process that made it non-blocking.
      pollfd writable{fd, POLLOUT, 0};
      if (::poll(&writable, 1, -1) >= 0) continue;
    }
    if (errno != EINTR || stopping(stop_waiting)) return errno;
  }
  return 0;
}

}  // namespace

int ReportFile::BufferedSink::write(std::string_view bytes) {
  pending_.append(bytes);
  return pending_.size() >= block_size ? flush() : 0;
}

int ReportFile::BufferedSink::flush() {
  const int error = rt::write_all(fd_, pending_);
  pending_.clear();
  return error;
}

std::variant<std::unique_ptr<ReportFile>, int> ReportFile::create(std::string requested,
                                                                  bool continued) {
  requested = rt::absolute_path(std::move(requested));
  struct stat info {};
  if (written_in_place(requested, info)) {
    if (S_ISSOCK(info.st_mode)) return ENXIO;
    if (::faccessat(AT_FDCWD, requested.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    const int fd = ::memfd_create("vesk-report", MFD_CLOEXEC);
    if (fd < 0) return errno;
    return std::unique_ptr<ReportFile>(new ReportFile(std::move(requested), {}, fd, true));
  }
  auto target = final_target(std::move(requested));
  if (const int* error = std::get_if<int>(&target)) return *error;
  std::string path = std::move(std::get<std::string>(target));
  remove_stale_temporaries(path);
  if (continued) {
    // The process id outlives execve: the names this process took before a
    // crash restarted it come first, one after another.
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (::unlink(temporary_path_for(path, attempt).c_str()) != 0 && errno == ENOENT) break;
    }
  }

  std::string temporary;
  int fd = open_unnamed(directory_of(path));
  if (fd < 0 && errno == EOPNOTSUPP) fd = open_named(path, temporary);
  if (fd < 0) return errno;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    const int error = errno;
    ::close(fd);
    if (!temporary.empty()) ::unlink(temporary.c_str());
    return error;
  }
  return std::unique_ptr<ReportFile>(
      new ReportFile(std::move(path), std::move(temporary), fd, false));
}

ReportFile::ReportFile(std::string path, std::string temporary, int fd, bool in_place)
    : path_(std::move(path)),
      temporary_(std::move(temporary)),
      fd_(fd),
      in_place_(in_place),
      sink_(fd),
      out_(sink_) {}

ReportFile::~ReportFile() {
  discard();
}

int ReportFile::link_into_place() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != EEXIST) return errno;
  // Something took the path since the run started: the report replaces it
  // in one step, through a name of its own.
  const std::string temporary = temporary_path_for(path_, 0);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return errno;
  }
  if (std::rename(temporary.c_str(), path_.c_str()) == 0) return 0;
  const int error = errno;
  ::unlink(temporary.c_str());
  return error;
}

int ReportFile::write_in_place(StopWaiting stop_waiting) {
  const int target = open_in_place(path_, stop_waiting);
  if (target < 0) return errno;
  int error = 0;
  std::string block(block_size, '\0');
  for (off_t at = 0; error == 0;) {
    const ssize_t got = ::pread(fd_, block.data(), block.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    error = write_waiting(target, std::string_view(block.data(), static_cast<std::size_t>(got)),
                          stop_waiting);
    at += got;
  }
  if (::close(target) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

int ReportFile::commit(StopWaiting stop_waiting) {
  int error = out_.error();
  if (error == 0) error = sink_.flush();
  if (in_place_ && fd_ >= 0) {
    if (error == 0) error = write_in_place(stop_waiting);
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ >= 0) {
    // An unnamed file gets its name while it is still open, and vanishes
    // with its descriptor when it gets none.
    if (error == 0 && temporary_.empty()) error = link_into_place();
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
  }
  if (error == 0 && !temporary_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = errno;
  }
  if (error != 0 && !temporary_.empty()) {
    ::unlink(temporary_.c_str());
  }
  temporary_.clear();
  return error;
}

void ReportFile::discard() {
  struct stat info {};
  if (in_place_ && fd_ >= 0 && ::stat(path_.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
    // A reader waiting on the FIFO gets its end, as when a redirected
    // program ends; one that is not there is not waited for.
    const int end = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (end >= 0) ::close(end);
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace vesk::test_runner
