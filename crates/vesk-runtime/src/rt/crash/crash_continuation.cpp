// The crash handler's way on: everything here runs inside a signal handler,
// so it uses only lock-free atomics, memcpy, clock_gettime, nanosleep,
// memfd_create, ftruncate, mmap, munmap, getpid, fcntl, close_range, close,
// chdir, sigprocmask, pause, execve and exit_group.
#include "rt/crash/crash_continuation.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <span>

#include "rt/crash/descriptors.hpp"
#include "rt/output/capture.hpp"
#include "rt/output/standard_descriptors.hpp"

namespace vesk::rt {
namespace {

std::atomic<const CrashContinuation*> armed{nullptr};
std::atomic<bool> abandoned{false};

std::int64_t monotonic_now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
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

// A word of the journal's header saved with a value of its own.
struct SavedWord {
  const void* at;
  const void* value;
  std::size_t size;
};

// Copies `size` bytes of `header` to `file`, each of `words` (in any order)
// from its value instead; a word outside the header is left out.
void copy_header(const unsigned char* header, std::size_t size, std::span<const SavedWord> words,
                 unsigned char* file) {
  std::size_t from = 0;
  while (from < size) {
    // The next word at or after `from`, if any.
    const SavedWord* next = nullptr;
    std::size_t next_at = size;
    for (const SavedWord& word : words) {
      const auto offset =
          static_cast<std::size_t>(static_cast<const unsigned char*>(word.at) - header);
      if (offset >= from && offset < next_at) {
        next = &word;
        next_at = offset;
      }
    }
    std::memcpy(file + from, header + from, next_at - from);
    if (next == nullptr) break;
    std::memcpy(file + next_at, next->value, next->size);
    from = next_at + next->size;
  }
}

// Room for the header's copy on the handler's stack.
constexpr std::size_t header_copy_room = 4096;

// Writes `size` bytes at `offset` of `fd`; false where the file takes fewer.
bool write_at(int fd, const unsigned char* bytes, std::size_t size, std::size_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    offset += static_cast<std::size_t>(written);
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The crashed test's output, copied into the file's output area through a
// mapping of that area alone. Where the address space is short (a process
// under a limit), a smaller window keeps the newest part; answers how many
// bytes were kept.
std::uint64_t save_output(int fd, const JournalMemory& journal, CaptureBuffer* capture) {
  if (capture == nullptr) return 0;
  constexpr std::size_t smallest_window = std::size_t{64} << 10;
  for (std::size_t window = journal.output_capacity; window >= smallest_window; window /= 4) {
    void* mapped = ::mmap(nullptr, window, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                          static_cast<off_t>(journal.output_at));
    if (mapped == MAP_FAILED) continue;
    const std::uint64_t kept = capture->copy_when_free(static_cast<unsigned char*>(mapped), window);
    ::munmap(mapped, window);
    return kept;
  }
  return 0;
}

}  // namespace

int save_journal(const JournalMemory& journal, CaptureBuffer* capture, std::uint64_t& output_size,
                 std::size_t events_size) {
  // Not close-on-exec: the next image reads it. Not on a standard
  // descriptor a test closed either, where the next image would take it for
  // its console.
  const int fd = off_standard_descriptors(::memfd_create("vesk-test-journal", 0));
  if (fd < 0) return -1;
  // Written, not mapped whole: a crash under an address-space limit still
  // leaves the journal, whatever its size.
  unsigned char header[header_copy_room];
  const std::size_t file_size = journal.events_at + events_size;
  if (journal.header_size > sizeof header || ::ftruncate(fd, static_cast<off_t>(file_size)) != 0) {
    ::close(fd);
    return -1;
  }
  output_size = save_output(fd, journal, capture);
  // The words other threads may be changing (the main thread publishing or
  // marking a report, a crash beside this one trying the claim) are read
  // atomically, never by the plain copy of the bytes around them, and saved
  // as the next image is to see them.
  const std::uint64_t length = events_size;
  const std::uint32_t claimed = journal.claimed->load(std::memory_order_acquire);
  const std::uint32_t reporting = journal.reporting->load(std::memory_order_acquire);
  const auto owner = static_cast<std::int32_t>(::getpid());
  const SavedWord words[] = {{journal.length, &length, sizeof length},
                             {journal.claimed, &claimed, sizeof claimed},
                             {journal.reporting, &reporting, sizeof reporting},
                             {journal.owner, &owner, sizeof owner}};
  copy_header(journal.header, journal.header_size, words, header);
  // After the length: the events are where they were when it was read, or
  // where they have moved to since, with at least as many bytes.
  const bool saved =
      write_at(fd, header, journal.header_size, 0) &&
      (events_size == 0 || write_at(fd, journal.events->load(std::memory_order_acquire),
                                    events_size, journal.events_at));
  if (!saved) {
    ::close(fd);
    return -1;
  }
  return fd;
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
  // A journal in a file already goes on as it is, kept open across execve;
  // one in this image's memory outlives execve as a copy in a file.
  const bool in_file = journal.file >= 0;
  if (in_file) {
    record.output_size =
        capture != nullptr ? capture->copy_when_free(journal.output, journal.output_capacity) : 0;
  }
  // The journal is the keeper's too, and the record now complete in it.
  // The system call itself: a sanitizer's _exit would first report the
  // threads the crash leaves behind, and could change the status.
  if (continuation->keeper_carries_on) ::syscall(SYS_exit_group, keeper_restart_status);

  const int fd = in_file
                     ? journal.file
                     : save_journal(journal, capture, record.output_size, record.journal_length);
  if (fd < 0) return;
  if (!put_decimal(fd, continuation->fd_text, fd_text_room) ||
      (in_file && ::fcntl(fd, F_SETFD, 0) != 0)) {
    if (!in_file) ::close(fd);
    return;
  }
  // What the tests opened and left open ends with this image, and the next
  // one starts with the standard descriptors this one started with.
  close_on_exec_all_but_start(fd);
  // Relative paths mean in the next image what they meant at the start;
  // where that directory is gone, the program starts again where it is.
  if (continuation->directory != nullptr && ::chdir(continuation->directory) != 0) {
  }
  restore_standard_descriptors();
  // execve keeps the signal mask, and this signal is blocked while its
  // handler runs: the program starts again with the mask it first had.
  ::sigprocmask(SIG_SETMASK, &continuation->signal_mask, nullptr);
  ::execve(continuation->program, continuation->argv, continuation->envp);
  // The program cannot be started again: the crash ends the process.
  if (!in_file) ::close(fd);
}

}  // namespace vesk::rt
