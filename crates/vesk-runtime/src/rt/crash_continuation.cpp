// The crash handler's way on: everything here runs inside a signal handler,
// so it uses only lock-free atomics, memcpy, clock_gettime, nanosleep,
// memfd_create, pwrite, fcntl, close_range, close, sigprocmask, pause, execve
// and exit_group.
#include "rt/crash_continuation.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "rt/capture.hpp"
#include "rt/descriptors.hpp"

namespace vesk::rt {
namespace {

std::atomic<const CrashContinuation*> armed{nullptr};
std::atomic<bool> abandoned{false};

std::int64_t monotonic_now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Writes `size` bytes at `offset`, however many calls it takes.
bool write_at(int fd, const unsigned char* bytes, std::size_t size, std::size_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::size_t>(written);
  }
  return true;
}

// The number in decimal, zero-terminated, in `room` bytes; false when it does
// not fit.
bool put_decimal(int number, char* text, std::size_t room) {
  char digits[fd_text_room];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0 && count < sizeof digits);
  if (number > 0 || count + 1 > room) return false;
  for (std::size_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  text[count] = '\0';
  return true;
}

}  // namespace

int save_journal(const JournalMemory& journal, std::size_t output_size, std::size_t events_size) {
  // Not close-on-exec: the next image reads it. Not on a standard
  // descriptor a test closed either, where the next image would take it for
  // its console.
  const int fd = off_standard_descriptors(::memfd_create("vesk-test-journal", 0));
  if (fd < 0) return -1;
  if (output_size > journal.output_capacity) output_size = journal.output_capacity;
  // The header around the words other threads may be changing (the main
  // thread publishing, a crash beside this one trying the claim), which are
  // written from the values the next image is to see.
  const std::uint64_t length = events_size;
  const std::uint32_t claimed = journal.claimed->load(std::memory_order_acquire);
  struct Word {
    std::size_t at;
    const void* value;
    std::size_t size;
  };
  auto offset = [&journal](const void* word) {
    return static_cast<std::size_t>(static_cast<const unsigned char*>(word) - journal.base);
  };
  Word words[] = {{offset(journal.length), &length, sizeof length},
                  {offset(journal.claimed), &claimed, sizeof claimed}};
  if (words[1].at < words[0].at) {
    const Word first = words[1];
    words[1] = words[0];
    words[0] = first;
  }
  std::size_t from = 0;
  bool saved = true;
  for (const Word& word : words) {
    saved = saved && write_at(fd, journal.base + from, word.at - from, from) &&
            write_at(fd, static_cast<const unsigned char*>(word.value), word.size, word.at);
    from = word.at + word.size;
  }
  if (saved && write_at(fd, journal.base + from, journal.header_size - from, from) &&
      write_at(fd, journal.base + journal.output_at, output_size, journal.output_at) &&
      write_at(fd, journal.base + journal.events_at, events_size, journal.events_at)) {
    return fd;
  }
  ::close(fd);
  return -1;
}

void arm_crash_continuation(const CrashContinuation* continuation) {
  armed.store(continuation, std::memory_order_release);
}

void disarm_crash_continuation() {
  armed.store(nullptr, std::memory_order_release);
}

bool crash_continuation_armed() {
  return armed.load(std::memory_order_acquire) != nullptr;
}

void abandon_running_tests() {
  abandoned.store(true, std::memory_order_release);
}

bool running_tests_abandoned() {
  return abandoned.load(std::memory_order_acquire);
}

bool claim_crash_continuation() {
  const CrashContinuation* continuation = armed.load(std::memory_order_acquire);
  if (continuation == nullptr) return false;
  std::uint32_t free = 0;
  if (!continuation->record->claimed.compare_exchange_strong(free, 1, std::memory_order_seq_cst)) {
    for (;;) ::pause();
  }
  continuation->record->journal_length =
      continuation->journal_length->load(std::memory_order_acquire);
  return true;
}

void continue_after_crash(int signal, std::uint64_t test, CaptureBuffer* capture) {
  const CrashContinuation* continuation = armed.load(std::memory_order_acquire);
  if (continuation == nullptr) return;
  CrashRecord& record = *continuation->record;
  // An event the main thread is reporting reaches both the journal and the
  // console before the next image starts: that image shows nothing the
  // journal holds and everything it does not. The main thread starts no
  // further step once the record is claimed. A console that does not take
  // the bytes is waited for as long as the run would wait for it; any other
  // part of a step at most about two seconds.
  if (continuation->reporting != nullptr) {
    const timespec pause_time{0, 100'000};
    for (int waited = 0; waited < 20'000; ++waited) {
      const std::uint32_t step = continuation->reporting->load(std::memory_order_seq_cst);
      if (step == no_step) break;
      if (step == console_write_under_way) waited = 0;
      ::nanosleep(&pause_time, nullptr);
    }
    record.journal_length = continuation->journal_length->load(std::memory_order_acquire);
  }
  record.signal = signal;
  record.test = test;
  record.crashed_at_ns = monotonic_now_ns();
  const JournalMemory& journal = continuation->journal;
  record.output_size =
      capture != nullptr
          ? capture->copy_when_free(journal.base + journal.output_at, journal.output_capacity)
          : 0;
  // The journal is the keeper's too, and the record now complete in it.
  // The system call itself: a sanitizer's _exit would first report the
  // threads the crash leaves behind, and could change the status.
  if (continuation->keeper_carries_on) ::syscall(SYS_exit_group, keeper_restart_status);

  // A journal in this image's memory outlives execve as a copy in a file;
  // one in a file already goes on as it is, kept open across execve.
  const bool in_file = journal.file >= 0;
  const int fd =
      in_file ? journal.file : save_journal(journal, record.output_size, record.journal_length);
  if (fd < 0) return;
  if (!put_decimal(fd, continuation->fd_text, fd_text_room) ||
      (in_file && ::fcntl(fd, F_SETFD, 0) != 0)) {
    if (!in_file) ::close(fd);
    return;
  }
  // What the tests opened and left open ends with this image.
  close_on_exec_all_but_start(fd);
  // execve keeps the signal mask, and this signal is blocked while its
  // handler runs: the program starts again with the mask it first had.
  ::sigprocmask(SIG_SETMASK, &continuation->signal_mask, nullptr);
  ::execve(continuation->program, continuation->argv, continuation->envp);
  // The program cannot be started again: the crash ends the process.
  if (!in_file) ::close(fd);
}

}  // namespace vesk::rt
