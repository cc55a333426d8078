// Per-thread output capture: the buffer a test's printing goes to while capture is on.
//
// This is process-wide mutable state by nature: each thread holds a handle to at
// most one buffer, and threads started through the runtime may inherit it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "rt/threads/unseen_by_sanitizer.hpp"

namespace vesk::rt {

/// How much is kept of what a test cut short printed (by a crash, a stop
/// signal or its time limit): the newest bytes, up to this many.
inline constexpr std::size_t cut_short_output_limit = std::size_t{16} << 20;

/// A lock held only while bytes are copied: uncontended, one atomic exchange
/// and a store, where a mutex costs a good part of a short print.
class CopyLock {
 public:
  void lock() noexcept {
    while (locked_.exchange(true, std::memory_order_acquire)) {
      while (locked_.load(std::memory_order_relaxed)) yield();
    }
  }
  bool try_lock() noexcept { return !locked_.exchange(true, std::memory_order_acquire); }
  void unlock() noexcept { locked_.store(false, std::memory_order_release); }

 private:
  static void yield() noexcept;
  std::atomic<bool> locked_{false};
};

/// A byte buffer shared by a test's thread and the threads it starts. Its
/// bytes grow in pieces that are never moved, so a large output is copied
/// once, when it is taken.
///
/// At the descriptor level (capture_descriptors), descriptors 1 and 2 point
/// at the process's capture file (capture_file.hpp) while the test runs:
/// whatever the process writes to them, a child process included, is the
/// test's output, taken out of the file with the buffer's bytes.
class CaptureBuffer {
 public:
  CaptureBuffer() = default;
  ~CaptureBuffer();
  CaptureBuffer(const CaptureBuffer&) = delete;
  CaptureBuffer& operator=(const CaptureBuffer&) = delete;

  /// Appends bytes under the buffer's lock, so that one piece is never split.
  /// Inline where the bytes fit the last piece: a short print costs a copy.
  /// Answers false, keeping nothing, once the buffer is closed.
  bool append(std::string_view bytes) {
    // Every thread of a test prints here: seen, the lock would order them
    // for a thread sanitizer, and a race between two that print would go
    // unseen.
    const UnseenBySanitizer unseen;
    if (!at_descriptors()) {
      mutex_.lock();
      if (closed_) {
        mutex_.unlock();
        return false;
      }
      if (!pieces_.empty() && bytes.size() <= piece_size - last_piece_used_) {
        if (!bytes.empty()) {
          __builtin_memcpy(pieces_.back().get() + last_piece_used_, bytes.data(), bytes.size());
        }
        last_piece_used_ += bytes.size();
        size_ += bytes.size();
        mutex_.unlock();
        return true;
      }
      mutex_.unlock();
    }
    return append_elsewhere(bytes);
  }
  /// Takes the bytes out, leaving the buffer empty; at the descriptor level,
  /// first points descriptors 1 and 2 back where they were (release_descriptors).
  std::string take();
  /// Takes the bytes out as `take` does, keeping of more than `capacity` the
  /// last ones after the line `copy_when_free` writes.
  std::string take_newest(std::size_t capacity);
  /// Takes the bytes out for good, as the test ends: later appends are
  /// refused, so a thread that outlives the test prints elsewhere.
  std::string close();
  /// Refuses later appends as `close` does, keeping what the buffer holds
  /// for `take` or `discard`; at the descriptor level it closes, taking the
  /// file's bytes now, and answers them (none otherwise).
  std::string seal();
  /// Lets go of what the buffer holds, copying nothing.
  void discard();
  /// For the crash handler: copies the bytes into `destination` and answers
  /// how many. Where more than `capacity` were written, the last ones are
  /// kept, those nearest the crash, after a line that says how many earlier
  /// bytes are left out. Only takes the lock, never waits on it for long,
  /// and allocates nothing; answers 0 when the lock stays taken (the crash
  /// may have come in the middle of an append).
  std::size_t copy_when_free(unsigned char* destination, std::size_t capacity) noexcept;

  /// Points descriptors 1 and 2 at the capture file, after what the C
  /// streams hold went out. Answers false, and leaves them, when no file can
  /// be made. One test's buffer at a time.
  bool capture_descriptors();
  /// Whether the buffer's test has ended: it takes nothing more.
  bool closed() const { return closed_flag_.load(std::memory_order_acquire); }
  /// Whether descriptors 1 and 2 point at the capture file for this buffer.
  bool at_descriptors() const { return held_descriptors_.load(std::memory_order_relaxed); }
  /// Hands on what the C and C++ standard streams hold, into the file, and
  /// points descriptors 1 and 2 back at the runner's copies, unless the run
  /// keeps them on the file between tests. For the test's own thread, as
  /// its body ends.
  void release_descriptors();

  /// How many bytes a piece of the buffer holds.
  static constexpr std::size_t piece_size = 64 * 1024;

 private:
  bool append_elsewhere(std::string_view bytes);
  void append_locked(std::string_view bytes);
  std::string take_locked();
  std::string read_file_locked();

  CopyLock mutex_;
  std::vector<std::unique_ptr<char[]>> pieces_;
  std::size_t last_piece_used_ = 0;
  std::size_t size_ = 0;
  int file_ = -1;  ///< the capture file while the test holds it; not the buffer's to close
  std::atomic<bool> held_descriptors_{false};
  bool closed_ = false;
  std::atomic<bool> closed_flag_{false};  ///< closed_, for a look without the lock
};

using CaptureHandle = std::shared_ptr<CaptureBuffer>;

/// Installs `buffer` (or none) for the calling thread and returns the previous one.
CaptureHandle set_thread_capture(CaptureHandle buffer);

/// The calling thread's capture buffer, or null when its output is not captured.
const CaptureHandle& thread_capture();

/// The same, as a plain pointer the printing reads without a call.
extern constinit thread_local CaptureBuffer* thread_capture_buffer;

/// Appends `bytes` to the calling thread's capture buffer; false when it has
/// none or it is closed (the thread then lets go of it).
bool append_to_thread_capture(std::string_view bytes);

/// Writes the calling thread's captured bytes to standard output and switches
/// its capture off, so what follows goes straight out. The runner installs
/// this as the hook for failures that end the process.
void flush_thread_capture_to_stdout();

/// Whether threads started through the runtime take over their parent's buffer.
void set_capture_inheritance(bool enabled);
bool capture_inheritance();

}  // namespace vesk::rt
