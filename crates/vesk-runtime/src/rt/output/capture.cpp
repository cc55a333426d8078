// Per-thread capture buffers and the switch that passes them on to child threads.
#include "rt/output/capture.hpp"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "rt/output/capture_file.hpp"
#include "rt/output/print.hpp"
#include "rt/threads/forked_child.hpp"
#include "rt/threads/happens_before.hpp"

namespace vesk::rt {
namespace {

// The thread's buffer; the plain pointer beside it is cleared with it as the
// thread ends, so nothing printed later reaches a buffer already let go.
struct CurrentCapture {
  CaptureHandle handle;
  ~CurrentCapture() { thread_capture_buffer = nullptr; }
};
thread_local CurrentCapture current_capture;
std::atomic<bool> inherit_capture{false};

// Pieces small enough for the allocator to hand out again from its own heap
// (what one test freed, the next one's pages, already touched), large enough
// that a piece rarely ends within an append.
constexpr std::size_t piece_size = CaptureBuffer::piece_size;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Makes the whole pages inside a fresh piece present and writable, keeping
// their bytes.
void prefault(char* piece) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(piece) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(piece) + piece_size) & ~(page - 1);
  if (end > begin)
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

// Pieces a taken buffer gave back, for the next test's output: their pages
// are touched already, so large outputs cost no page faults test after test.
// Process-wide, behind its own lock; it keeps a few megabytes at most.
class PiecePool {
 public:
  std::unique_ptr<char[]> get() {
    {
      const std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<char[]> piece = std::move(free_.back());
        free_.pop_back();
        return piece;
      }
    }
    // Not value-initialised; its pages are faulted in with one call rather
    // than one fault each as bytes arrive (where the system cannot, they
    // fault as before).
    std::unique_ptr<char[]> piece(new char[piece_size]);
    prefault(piece.get());
    return piece;
  }

  void give_back(std::vector<std::unique_ptr<char[]>>& pieces) {
    const std::lock_guard lock(mutex_);
    for (auto& piece : pieces) {
      if (free_.size() >= kept_at_most) break;
      free_.push_back(std::move(piece));
    }
    pieces.clear();
  }

 private:
  static constexpr std::size_t kept_at_most = 64;
  std::mutex mutex_;
  std::vector<std::unique_ptr<char[]>> free_;
};

PiecePool& piece_pool() {
  // Never destroyed: buffers may be taken until the very end. Made for all,
  // as the first tests of a run may capture side by side.
  static const MadeForAll<PiecePool> pool;
  return pool.get();
}

// The last `bytes` of `total` readable by `read(offset, destination, size)`
// into `destination`, or, where they exceed `capacity`, a line that says how
// many are left out and then as many of the last ones as fit.
template <typename Read>
std::size_t copy_tail(std::size_t total, const Read& read, unsigned char* destination,
                      std::size_t capacity) {
  if (total <= capacity) {
    if (total > 0) read(0, destination, total);
    return total;
  }
  constexpr std::string_view before = "[... ";
  constexpr std::string_view after = " bytes of earlier output left out ...]\n";
  char digits[24];
  char* const digits_end = digits + sizeof digits;
  // The count is of what the mark leaves no room for, so the mark's length
  // depends on its own digits: a few rounds settle it.
  std::size_t mark_size = 0;
  char* first_digit = digits_end;
  for (std::size_t guess = before.size() + after.size() + 1; guess != mark_size;) {
    mark_size = guess;
    std::size_t left_out = total - (capacity > mark_size ? capacity - mark_size : 0);
    first_digit = digits_end;
    do {
      *--first_digit = static_cast<char>('0' + left_out % 10);
      left_out /= 10;
    } while (left_out > 0);
    guess = before.size() + static_cast<std::size_t>(digits_end - first_digit) + after.size();
  }
  if (mark_size > capacity) {
    read(total - capacity, destination, capacity);
    return capacity;
  }
  unsigned char* at = destination;
  std::memcpy(at, before.data(), before.size());
  at += before.size();
  std::memcpy(at, first_digit, static_cast<std::size_t>(digits_end - first_digit));
  at += digits_end - first_digit;
  std::memcpy(at, after.data(), after.size());
  at += after.size();
  const std::size_t kept = capacity - mark_size;
  read(total - kept, at, kept);
  return capacity;
}

// Reads `size` bytes at `offset` of a file; what it cannot read stays zero.
void read_file_range(int fd, std::size_t offset, unsigned char* destination, std::size_t size) {
  std::memset(destination, 0, size);
  while (size > 0) {
    const ssize_t got = ::pread(fd, destination, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    destination += got;
    offset += static_cast<std::size_t>(got);
    size -= static_cast<std::size_t>(got);
  }
}

// The bytes the C library's stdout holds in its buffer, not yet written: read
// from the stream's own fields, which takes no lock (a crash may come with it
// held).
std::string_view held_by_stdout() noexcept {
  const FILE* out = stdout;
  if (out == nullptr || out->_fileno != STDOUT_FILENO || out->_IO_write_base == nullptr ||
      out->_IO_write_ptr <= out->_IO_write_base) {
    return {};
  }
  return {out->_IO_write_base, static_cast<std::size_t>(out->_IO_write_ptr - out->_IO_write_base)};
}

}  // namespace

constinit thread_local CaptureBuffer* thread_capture_buffer = nullptr;

void CopyLock::yield() noexcept {
  ::sched_yield();
}

CaptureBuffer::~CaptureBuffer() = default;

bool CaptureBuffer::append_elsewhere(std::string_view bytes) {
  // At the descriptors, the test's own threads write to the file, after what
  // they printed before and the C streams still hold; what others append
  // (the runner's notes) follows all of it.
  const bool own = at_descriptors() && thread_capture().get() == this;
  if (own) {
    std::fflush(stdout);
    std::fflush(stderr);
  }
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  if (own && file_ >= 0) {
    (void)write_all(file_, bytes);
    return true;
  }
  append_locked(bytes);
  return true;
}

void CaptureBuffer::append_locked(std::string_view bytes) {
  size_ += bytes.size();
  while (!bytes.empty()) {
    if (pieces_.empty() || last_piece_used_ == piece_size) {
      pieces_.push_back(piece_pool().get());
      last_piece_used_ = 0;
    }
    const std::size_t take = std::min(bytes.size(), piece_size - last_piece_used_);
    std::memcpy(pieces_.back().get() + last_piece_used_, bytes.data(), take);
    last_piece_used_ += take;
    bytes.remove_prefix(take);
  }
}

std::string CaptureBuffer::take() {
  std::lock_guard lock(mutex_);
  return take_locked();
}

std::string CaptureBuffer::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  closed_flag_.store(true, std::memory_order_release);
  return take_locked();
}

std::string CaptureBuffer::seal() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  closed_flag_.store(true, std::memory_order_release);
  // The file is the process's: its bytes are taken as the test ends.
  return file_ >= 0 ? take_locked() : std::string();
}

void CaptureBuffer::discard() {
  std::lock_guard lock(mutex_);
  if (file_ >= 0) (void)read_file_locked();
  piece_pool().give_back(pieces_);
  last_piece_used_ = size_ = 0;
}

std::string CaptureBuffer::take_newest(std::size_t capacity) {
  std::string bytes = take();
  if (bytes.size() <= capacity) return bytes;
  std::string kept(capacity, '\0');
  const auto read = [&bytes](std::size_t offset, unsigned char* to, std::size_t size) {
    std::memcpy(to, bytes.data() + offset, size);
  };
  kept.resize(
      copy_tail(bytes.size(), read, reinterpret_cast<unsigned char*>(kept.data()), capacity));
  return kept;
}

std::string CaptureBuffer::take_locked() {
  // The file's bytes come first: the test's own, before the notes of others.
  std::string bytes = file_ >= 0 ? read_file_locked() : std::string();
  bytes.reserve(bytes.size() + size_);
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    bytes.append(pieces_[i].get(), i + 1 == pieces_.size() ? last_piece_used_ : piece_size);
  }
  piece_pool().give_back(pieces_);
  last_piece_used_ = size_ = 0;
  return bytes;
}

std::string CaptureBuffer::read_file_locked() {
  // Whatever still points at the file stops writing to the buffer here.
  if (held_descriptors_.exchange(false)) leave_capture_file();
  return take_capture_file(std::exchange(file_, -1));
}

std::size_t CaptureBuffer::copy_when_free(unsigned char* destination,
                                          std::size_t capacity) noexcept {
  // What stdout holds is read from its buffer while the test's thread, past
  // its limit or crashed, may still write there: the bytes at worst stop
  // mid-line. A thread sanitizer is not shown that read, which no lock can
  // order (the thread may hold the stream's lock for good).
  const UnseenBySanitizer unseen;
  // Another thread of the test may be appending: give it a moment.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (mutex_.try_lock()) {
      const std::size_t in_file = file_ >= 0 ? capture_file_size(file_) : 0;
      const std::string_view held = at_descriptors() ? held_by_stdout() : std::string_view();
      // In the order they were written: the file (the test's own writes),
      // what stdout holds on its way there, then what others appended.
      const auto read = [this, in_file, held](std::size_t offset, unsigned char* to,
                                              std::size_t size) {
        const auto from = [&](std::size_t length, const auto& copy) {
          if (size == 0) return;
          if (offset >= length) {
            offset -= length;
            return;
          }
          const std::size_t take = std::min(size, length - offset);
          copy(offset, to, take);
          to += take;
          size -= take;
          offset = 0;
        };
        from(in_file, [this](std::size_t at, unsigned char* into, std::size_t length) {
          read_file_range(file_, at, into, length);
        });
        from(held.size(), [held](std::size_t at, unsigned char* into, std::size_t length) {
          std::memcpy(into, held.data() + at, length);
        });
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
          const std::size_t used = i + 1 == pieces_.size() ? last_piece_used_ : piece_size;
          from(used, [this, i](std::size_t at, unsigned char* into, std::size_t length) {
            std::memcpy(into, pieces_[i].get() + at, length);
          });
        }
      };
      const std::size_t size =
          copy_tail(in_file + size_ + held.size(), read, destination, capacity);
      mutex_.unlock();
      return size;
    }
    ::sched_yield();
  }
  return 0;
}

bool CaptureBuffer::capture_descriptors() {
  const int file = install_capture_file();
  if (file < 0) return false;
  {
    std::lock_guard lock(mutex_);
    file_ = file;
  }
  held_descriptors_.store(true);
  return true;
}

void CaptureBuffer::release_descriptors() {
  if (!held_descriptors_.load()) return;
  std::fflush(stdout);
  std::fflush(stderr);
  if (held_descriptors_.exchange(false)) leave_capture_file();
}

CaptureHandle set_thread_capture(CaptureHandle buffer) {
  thread_capture_buffer = buffer.get();
  return std::exchange(current_capture.handle, std::move(buffer));
}

bool append_to_thread_capture(std::string_view bytes) {
  CaptureBuffer* const buffer = thread_capture_buffer;
  if (buffer == nullptr) return false;
  if (buffer->append(bytes)) return true;
  // Its test has ended; it is not coming back.
  (void)set_thread_capture(nullptr);
  return false;
}

const CaptureHandle& thread_capture() {
  return current_capture.handle;
}

void flush_thread_capture_to_stdout() {
  const CaptureHandle buffer = set_thread_capture(nullptr);
  const std::string bytes = buffer ? buffer->take() : std::string();
  // The process ends: descriptors 1 and 2 go back to the console, also in a
  // run that keeps them on the capture file between tests (a failure of a
  // thread outside any test may come between two). A process a test forked
  // keeps the descriptors the test gave it.
  if (!in_forked_child()) end_capture_file_run();
  if (buffer) (void)write_all(STDOUT_FILENO, bytes);
}

void set_capture_inheritance(bool enabled) {
  inherit_capture.store(enabled, std::memory_order_relaxed);
}

bool capture_inheritance() {
  return inherit_capture.load(std::memory_order_relaxed);
}

}  // namespace vesk::rt
