// One capture file for the process, pointed at by descriptors 1 and 2 while
// a test is captured at the descriptors.
#include "rt/output/capture_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>

#include "rt/output/print.hpp"
#include "rt/output/standard_descriptors.hpp"

namespace vesk::rt {
namespace {

struct CaptureFile {
  std::mutex mutex;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  /// Descriptors 1 and 2 were last pointed at the file, not back since.
  bool installed = false;
  bool kept_between_tests = false;
};

CaptureFile& capture_file() {
  // Never destroyed: a test's thread left behind may still use it at exit.
  static auto* file = new CaptureFile;
  return *file;
}

// Makes the file, above descriptor 2 even where a test closed one of them.
bool make_file_locked(CaptureFile& file) {
  int fd = ::memfd_create("captured output", MFD_CLOEXEC);
  if (fd < 0) return false;
  if (fd <= STDERR_FILENO) {
    const int above = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    if (above < 0) return false;
    fd = above;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    ::close(fd);
    return false;
  }
  file.fd = fd;
  file.device = status.st_dev;
  file.inode = status.st_ino;
  return true;
}

// Whether `fd` refers to the file; `size` gets the file's size when it does.
bool points_at(const CaptureFile& file, int fd, off_t& size) noexcept {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_dev != file.device || status.st_ino != file.inode) {
    return false;
  }
  size = status.st_size;
  return true;
}

void empty(int fd) noexcept {
  (void)::ftruncate(fd, 0);
  (void)::lseek(fd, 0, SEEK_SET);
}

// What reached the file while no test ran (a thread outside any test, a
// child process that outlived its test) is no test's: it goes to the console,
// as it would have with descriptors 1 and 2 there.
void pass_on_what_no_test_wrote(int fd) {
  const std::string bytes = take_capture_file(fd);
  if (!bytes.empty()) (void)write_all(console_descriptor(Stream::out), bytes);
}

}  // namespace

void keep_capture_file_between_tests(bool keep) {
  CaptureFile& file = capture_file();
  const std::lock_guard lock(file.mutex);
  file.kept_between_tests = keep;
}

int install_capture_file() {
  // The descriptors go back to the runner's copies afterwards: none, no capture.
  keep_console_descriptors();
  if (console_descriptor(Stream::out) <= STDERR_FILENO ||
      console_descriptor(Stream::err) <= STDERR_FILENO) {
    return -1;
  }
  // What the streams hold was written before the test: where the
  // descriptors point now, or to the console through the file.
  std::fflush(stdout);
  std::fflush(stderr);
  CaptureFile& file = capture_file();
  const std::lock_guard lock(file.mutex);
  if (file.fd < 0 && !make_file_locked(file)) return -1;
  if (file.installed && file.kept_between_tests) {
    off_t size = 0;
    off_t err_size = 0;
    if (points_at(file, STDOUT_FILENO, size) && points_at(file, STDERR_FILENO, err_size)) {
      if (size > 0) pass_on_what_no_test_wrote(file.fd);
      return file.fd;
    }
  }
  pass_on_what_no_test_wrote(file.fd);
  // The system call itself: the program's own dup3, if it has one, is ours.
  (void)::syscall(SYS_dup3, file.fd, STDOUT_FILENO, 0);
  (void)::syscall(SYS_dup3, file.fd, STDERR_FILENO, 0);
  file.installed = true;
  expect_standard_descriptors();
  return file.fd;
}

void leave_capture_file() {
  CaptureFile& file = capture_file();
  const std::lock_guard lock(file.mutex);
  if (file.kept_between_tests || !file.installed) return;
  restore_standard_descriptors();
  file.installed = false;
  expect_standard_descriptors();
}

std::string take_capture_file(int fd) {
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end <= 0) return {};
  std::string bytes(static_cast<std::size_t>(end), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t read =
        ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  bytes.resize(got);
  empty(fd);
  return bytes;
}

std::size_t capture_file_size(int fd) noexcept {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_size < 0) return 0;
  return static_cast<std::size_t>(status.st_size);
}

void end_capture_file_run() {
  // What the C streams hold now goes straight to the console, after what
  // reached the file before it.
  CaptureFile& file = capture_file();
  const std::lock_guard lock(file.mutex);
  const bool kept = std::exchange(file.kept_between_tests, false);
  if (!kept || !file.installed) return;
  restore_standard_descriptors();
  file.installed = false;
  expect_standard_descriptors();
  pass_on_what_no_test_wrote(file.fd);
}

}  // namespace vesk::rt
