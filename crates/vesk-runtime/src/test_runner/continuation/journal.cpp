// Where the journal lives, laid out in its file as journal_layout.hpp says
// (its events are written and read in journal_events.cpp). A run that has not
// crashed keeps the header and the events in ordinary memory, the events in a
// buffer that doubles as it fills, and needs no output area: the crash
// handler makes the file. A continued run maps the file whole, reserved at
// once so nothing the handler points at ever moves, and goes on writing in
// it; only pages written take memory.
#include "test_runner/continuation/journal.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "rt/output/capture.hpp"

namespace vesk::test_runner {
namespace {

using journal_layout::crash_output_size;
using journal_layout::events_offset;
using journal_layout::header_size;

// A crashed test keeps as much of its output as an interrupted one.
static_assert(journal_layout::crash_output_size == rt::cut_short_output_limit);
// As large as the address space and the system allow, halving from the
// largest; a run whose events outgrow it goes on without the journal.
constexpr std::size_t largest_events = std::size_t{4} << 30;
constexpr std::size_t largest_block = events_offset + largest_events;
constexpr std::size_t smallest_block = events_offset + (std::size_t{64} << 20);
// In memory the events start in a buffer this large.
constexpr std::size_t first_buffer = std::size_t{16} << 10;
// Pages of events in a file are made ready ahead of use, one system call
// instead of a page fault for every page: as many bytes as are in use
// already, from 64 KiB up to 1 MiB at a time. The first 64 KiB come page by
// page.
constexpr std::size_t first_populate_step = std::size_t{64} << 10;
constexpr std::size_t last_populate_step = std::size_t{1} << 20;

// Maps the memory file at `fd` as the whole block, shared, growing the file
// to the block's size first (a memory file takes memory only for pages
// written). The file never shrinks below `file_size`.
unsigned char* map_file(int fd, std::size_t file_size, std::size_t& size) {
  for (size = largest_block; size >= smallest_block && size >= file_size; size /= 2) {
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) continue;
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, fd, 0);
    if (block != MAP_FAILED) return static_cast<unsigned char*>(block);
  }
  return nullptr;
}

bool read_at(int fd, unsigned char* bytes, std::size_t size, std::size_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

Journal::Journal()
    : own_header_(std::make_unique<Header>()), file_(-1), populated_(first_populate_step) {
  header_ = own_header_.get();
}

Journal::Journal(unsigned char* base, std::size_t size, int file)
    : base_(base), size_(size), file_(file), populated_(first_populate_step) {
  header_ = std::launder(reinterpret_cast<Header*>(base));
  events_.store(base + events_offset, std::memory_order_release);
  capacity_ = size - events_offset;
}

Journal::~Journal() {
  if (base_ != nullptr) ::munmap(base_, size_);
  if (file_ >= 0) ::close(file_);
}

std::unique_ptr<Journal> Journal::create() {
  std::unique_ptr<Journal> journal(new (std::nothrow) Journal());
  if (journal == nullptr) return nullptr;
  journal->header().magic = journal_layout::magic;
  journal->header().version = journal_layout::version;
  return journal;
}

std::unique_ptr<Journal> Journal::attach(int fd) {
  return attach(fd, static_cast<int>(::getpid()));
}

std::unique_ptr<Journal> Journal::attach(int fd, int owner) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  const auto file_size = static_cast<std::size_t>(info.st_size);
  Header saved;
  if (file_size < header_size ||
      !read_at(fd, reinterpret_cast<unsigned char*>(&saved), sizeof saved, 0)) {
    return nullptr;
  }
  // execve keeps the process id: a journal of another process is not ours.
  if (saved.magic != journal_layout::magic || saved.version != journal_layout::version ||
      saved.pid != owner) {
    return nullptr;
  }
  std::size_t length = saved.length.load(std::memory_order_relaxed);
  const bool crashed = saved.crash.claimed.load(std::memory_order_relaxed) != 0;
  if (crashed && saved.crash.journal_length < length) length = saved.crash.journal_length;
  const std::size_t output_size =
      crashed ? std::min<std::size_t>(saved.crash.output_size, crash_output_size) : 0;

  std::unique_ptr<Journal> journal;
  std::size_t size = 0;
  if (unsigned char* base = map_file(fd, file_size, size); base != nullptr) {
    // The file is the journal from here on: nothing is read or copied, and
    // a test's child process does not inherit it.
    if (length <= size - events_offset && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0) {
      journal.reset(new Journal(base, size, fd));
    } else {
      ::munmap(base, size);
    }
  }
  if (!journal) {
    journal = copy_from(fd, length, output_size);
    if (!journal) return nullptr;
    ::close(fd);
  }
  journal->resume(owner);
  return journal;
}

void Journal::carry_on_for(int keeper) {
  populated_ = 0;
  resume(keeper);
}

void Journal::resume(int owner) {
  // What the main thread journalled after the crash is not replayed, and is
  // overwritten from here on.
  Header& h = header();
  std::size_t length = h.length.load(std::memory_order_relaxed);
  if (h.crash.claimed.load(std::memory_order_relaxed) != 0 && h.crash.journal_length < length) {
    length = h.crash.journal_length;
  }
  // A crash before the next event must not hand on what was left out, and
  // no step of the earlier image is still under way.
  h.reporting.store(rt::no_step, std::memory_order_relaxed);
  length_ = length;
  populated_ = std::max(populated_, length);
  h.length.store(length, std::memory_order_release);
  kept_ = owner != static_cast<int>(::getpid());
}

std::unique_ptr<Journal> Journal::copy_from(int fd, std::size_t length, std::size_t output_size) {
  std::unique_ptr<Journal> journal = create();
  if (!journal || length > largest_events || !journal->grow(length)) return nullptr;
  journal->output_.reset(new (std::nothrow) unsigned char[output_size]);
  if (journal->output_ == nullptr ||
      !read_at(fd, reinterpret_cast<unsigned char*>(&journal->header()), sizeof(Header), 0) ||
      !read_at(fd, journal->output_.get(), output_size, header_size) ||
      !read_at(fd, journal->events_.load(std::memory_order_relaxed), length, events_offset)) {
    return nullptr;
  }
  return journal;
}

int Journal::save() const {
  if (file_ >= 0) return ::fcntl(file_, F_DUPFD, STDERR_FILENO + 1);
  std::uint64_t output_size = 0;
  return rt::save_journal(memory(), nullptr, output_size, length_);
}

rt::JournalMemory Journal::memory() const {
  Header& h = header();
  return rt::JournalMemory{reinterpret_cast<unsigned char*>(&h),
                           sizeof(Header),
                           header_size,
                           crash_output_size,
                           events_offset,
                           &events_,
                           &h.length,
                           &h.crash.claimed,
                           &h.reporting,
                           &h.pid,
                           file_,
                           base_ != nullptr ? base_ + header_size : nullptr};
}

Journal::Header& Journal::header() const {
  return *header_;
}

void Journal::begin_run(const JournalRunStart& start) {
  Header& h = header();
  h.started_ns = start.started_ns;
  h.selected = start.selected;
  h.has_shuffle_seed = start.shuffle_seed ? 1 : 0;
  h.shuffle_seed = start.shuffle_seed.value_or(0);
}

JournalRunStart Journal::run_start() const {
  const Header& h = header();
  JournalRunStart start;
  start.started_ns = h.started_ns;
  start.selected = h.selected;
  if (h.has_shuffle_seed != 0) start.shuffle_seed = h.shuffle_seed;
  return start;
}

void Journal::wait_while_restarting() const {
  if (header().crash.claimed.load(std::memory_order_seq_cst) == 0) return;
  // A crash handler may be waiting for this step to end.
  header().reporting.store(rt::no_step, std::memory_order_seq_cst);
  for (;;) ::pause();
}

void Journal::begin_step() {
  // Marked before the claim is read: either this thread sees the claim, or
  // the handler sees the mark and waits for the step.
  header().reporting.store(rt::step_under_way, std::memory_order_seq_cst);
  wait_while_restarting();
}

void Journal::end_step() {
  header().reporting.store(rt::no_step, std::memory_order_seq_cst);
}

void Journal::begin_console_write() {
  // Outside a step there is nothing for a crash to wait for.
  std::uint32_t within_step = rt::step_under_way;
  header().reporting.compare_exchange_strong(within_step, rt::console_write_under_way,
                                             std::memory_order_seq_cst);
}

void Journal::end_console_write() {
  std::uint32_t writing = rt::console_write_under_way;
  header().reporting.compare_exchange_strong(writing, rt::step_under_way,
                                             std::memory_order_seq_cst);
}

unsigned char* Journal::reserve(std::size_t size) {
  wait_while_restarting();
  if (!full_ && size > capacity_ - length_ && (base_ != nullptr || !grow(size))) {
    // No room: the run goes on without the journal, and a crash ends it.
    rt::disarm_crash_continuation();
    full_ = true;
  }
  if (full_) return nullptr;
  unsigned char* events = events_.load(std::memory_order_relaxed);
  if (base_ != nullptr && length_ + size > populated_) {
    // Where the system cannot, the pages come one fault at a time.
    const std::size_t step =
        std::max(std::clamp(populated_, first_populate_step, last_populate_step), size);
    constexpr std::size_t page = 4096;
    const std::size_t end = std::min(capacity_, (length_ + size + step + page - 1) / page * page);
    if (end > populated_) {
      (void)::madvise(events + populated_, end - populated_, MADV_POPULATE_WRITE);
      populated_ = end;
    }
  }
  return events + length_;
}

bool Journal::grow(std::size_t size) {
  if (size > largest_events - length_) return false;
  std::size_t capacity = std::max(capacity_, first_buffer / 2);
  while (capacity - length_ < size) capacity *= 2;
  capacity = std::min(capacity, largest_events);
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[capacity]);
  if (buffer == nullptr) return false;
  if (length_ > 0) std::memcpy(buffer.get(), events_.load(std::memory_order_relaxed), length_);
  // Published once the copy is whole: a crash handler that reads it after
  // the length finds every byte the length counts.
  events_.store(buffer.get(), std::memory_order_release);
  capacity_ = capacity;
  buffers_.push_back(std::move(buffer));
  return true;
}

void Journal::publish(std::size_t size) {
  length_ += size;
  header().length.store(length_, std::memory_order_release);
}

rt::CrashRecord& Journal::crash_record() {
  return header().crash;
}

const rt::CrashRecord& Journal::crash_record() const {
  return header().crash;
}

const std::atomic<std::uint64_t>& Journal::published_length() const {
  return header().length;
}

const std::atomic<std::uint32_t>& Journal::reporting() const {
  return header().reporting;
}

const unsigned char* Journal::crash_output() const {
  return base_ != nullptr ? base_ + header_size : output_.get();
}

std::size_t Journal::crash_output_capacity() const {
  return crash_output_size;
}

void Journal::clear_crash_record() {
  rt::CrashRecord& record = header().crash;
  record.signal = 0;
  record.test = 0;
  record.crashed_at_ns = 0;
  record.output_size = 0;
  record.journal_length = 0;
  record.claimed.store(0, std::memory_order_release);
}

}  // namespace vesk::test_runner
