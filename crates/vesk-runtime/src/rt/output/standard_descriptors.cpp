// The runner's copies of descriptors 1 and 2, and the marks of their
// redirection, compared by the file each refers to.
#include "rt/output/standard_descriptors.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "rt/output/capture.hpp"
#include "rt/threads/forked_child.hpp"

// Weak: present only when a sanitizer's runtime is linked in.
extern "C" [[gnu::weak]] void __sanitizer_set_report_fd(void* fd);

namespace vesk::rt {
namespace {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool open = false;
};

FileIdentity identity_of(int fd) noexcept {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return {};
  return {status.st_dev, status.st_ino, true};
}

std::atomic<int> kept_out{-1};
std::atomic<int> kept_err{-1};

// Where descriptors 1 and 2 are meant to point.
std::mutex expected_mutex;
FileIdentity expected_out;
FileIdentity expected_err;
std::atomic<bool> out_redirected{false};
std::atomic<bool> err_redirected{false};
// The capture buffer of the test that pointed each elsewhere (compared,
// never read): that test's threads follow the redirection, the other tests
// keep their own capture. Null where a thread of no test did it: everyone.
std::atomic<const void*> out_redirected_by{nullptr};
std::atomic<const void*> err_redirected_by{nullptr};

int keep(int fd) {
  return ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

// A closed descriptor is no redirection: what is written through it is
// lost either way, and captured output is not.
bool points_elsewhere(const FileIdentity& now, const FileIdentity& expected) noexcept {
  return now.open &&
         (!expected.open || now.device != expected.device || now.inode != expected.inode);
}

}  // namespace

namespace {

// Whether the program was asked to write a sanitizer's reports to a file.
bool sanitizer_log_path_given() {
  for (const char* variable :
       {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "MSAN_OPTIONS"}) {
    const char* options = std::getenv(variable);
    if (options != nullptr && std::strstr(options, "log_path=") != nullptr) return true;
  }
  return false;
}

// A sanitizer's report goes to the console the run began with, never into
// a test's capture at the descriptors: a sanitizer that stops the process
// after its report would take it with the capture.
void report_sanitizers_to_console() {
  if (__sanitizer_set_report_fd == nullptr || sanitizer_log_path_given()) return;
  const int err = kept_err.load(std::memory_order_acquire);
  if (err < 0) return;
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(err)));
}

}  // namespace

void keep_console_descriptors() {
  static const bool kept = [] {
    kept_out.store(keep(STDOUT_FILENO), std::memory_order_release);
    kept_err.store(keep(STDERR_FILENO), std::memory_order_release);
    expect_standard_descriptors();
    report_sanitizers_to_console();
    return true;
  }();
  (void)kept;
}

int console_descriptor(Stream stream) {
  const int kept = (stream == Stream::out ? kept_out : kept_err).load(std::memory_order_acquire);
  if (kept >= 0) return kept;
  return stream == Stream::out ? STDOUT_FILENO : STDERR_FILENO;
}

void restore_standard_descriptors() noexcept {
  const int out = kept_out.load(std::memory_order_acquire);
  const int err = kept_err.load(std::memory_order_acquire);
  // The system call itself: the program's own dup3, if it has one, is ours.
  if (out >= 0) (void)::syscall(SYS_dup3, out, STDOUT_FILENO, 0);
  if (err >= 0) (void)::syscall(SYS_dup3, err, STDERR_FILENO, 0);
}

void expect_standard_descriptors() noexcept {
  const std::lock_guard lock(expected_mutex);
  expected_out = identity_of(STDOUT_FILENO);
  expected_err = identity_of(STDERR_FILENO);
  out_redirected.store(false, std::memory_order_relaxed);
  err_redirected.store(false, std::memory_order_relaxed);
  out_redirected_by.store(nullptr, std::memory_order_relaxed);
  err_redirected_by.store(nullptr, std::memory_order_relaxed);
}

void recheck_standard_descriptors() noexcept {
  // In a forked child the lock may have been taken by a thread that stayed
  // behind; the child has no capture to keep, and does without the marks.
  std::unique_lock lock(expected_mutex, std::defer_lock);
  if (in_forked_child()) {
    if (!lock.try_lock()) return;
  } else {
    lock.lock();
  }
  const void* const by = thread_capture_buffer;
  const auto mark = [by](std::atomic<bool>& redirected, std::atomic<const void*>& redirected_by,
                         bool elsewhere) {
    if (elsewhere && !redirected.load(std::memory_order_relaxed)) {
      redirected_by.store(by, std::memory_order_relaxed);
    }
    if (!elsewhere) redirected_by.store(nullptr, std::memory_order_relaxed);
    redirected.store(elsewhere, std::memory_order_release);
  };
  mark(out_redirected, out_redirected_by,
       points_elsewhere(identity_of(STDOUT_FILENO), expected_out));
  mark(err_redirected, err_redirected_by,
       points_elsewhere(identity_of(STDERR_FILENO), expected_err));
}

bool standard_descriptor_redirected(Stream stream) noexcept {
  const bool out = stream == Stream::out;
  if (!(out ? out_redirected : err_redirected).load(std::memory_order_acquire)) return false;
  const void* const by =
      (out ? out_redirected_by : err_redirected_by).load(std::memory_order_relaxed);
  return by == nullptr || by == thread_capture_buffer;
}

}  // namespace vesk::rt
