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

namespace vesk::rt {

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
/// at a file of the buffer's own while the test runs: whatever the process
/// writes to them, a child process included, is the test's output.
class CaptureBuffer {
 public:
  CaptureBuffer() = default;
  ~CaptureBuffer();
  CaptureBuffer(const CaptureBuffer&) = delete;
  CaptureBuffer& operator=(const CaptureBuffer&) = delete;

  /// Appends bytes under the buffer's lock, so that one piece is never split.
  /// Inline where the bytes fit the last piece: a short print costs a copy.
  void append(std::string_view bytes) {
    if (!at_descriptors()) {
      mutex_.lock();
      if (!pieces_.empty() && bytes.size() <= piece_size - last_piece_used_) {
        if (!bytes.empty()) {
          __builtin_memcpy(pieces_.back().get() + last_piece_used_, bytes.data(), bytes.size());
        }
        last_piece_used_ += bytes.size();
        size_ += bytes.size();
        mutex_.unlock();
        return;
      }
      mutex_.unlock();
    }
    append_elsewhere(bytes);
  }
  /// Takes the bytes out, leaving the buffer empty; at the descriptor level,
  /// first points descriptors 1 and 2 back where they were (release_descriptors).
  std::string take();
  /// For the crash handler: copies the bytes into `destination` and answers
  /// how many. Where more than `capacity` were written, the last ones are
  /// kept, those nearest the crash, after a line that says how many earlier
  /// bytes are left out. Only takes the lock, never waits on it for long,
  /// and allocates nothing; answers 0 when the lock stays taken (the crash
  /// may have come in the middle of an append).
  std::size_t copy_when_free(unsigned char* destination, std::size_t capacity) noexcept;

  /// Points descriptors 1 and 2 at the buffer's file, after what the C
  /// streams hold went out. Answers false, and leaves them, when no file can
  /// be made. One test's buffer at a time.
  bool capture_descriptors();
  /// Whether descriptors 1 and 2 point at this buffer's file.
  bool at_descriptors() const { return held_descriptors_.load(std::memory_order_relaxed); }
  /// Hands on what the C and C++ standard streams hold, into the file, and
  /// points descriptors 1 and 2 back at the runner's copies. For the test's
  /// own thread, as its body ends.
  void release_descriptors();

  /// How many bytes a piece of the buffer holds.
  static constexpr std::size_t piece_size = 64 * 1024;

 private:
  void append_elsewhere(std::string_view bytes);
  void append_locked(std::string_view bytes);
  std::string read_file_locked();

  CopyLock mutex_;
  std::vector<std::unique_ptr<char[]>> pieces_;
  std::size_t last_piece_used_ = 0;
  std::size_t size_ = 0;
  int file_ = -1;
  std::atomic<bool> held_descriptors_{false};
};

using CaptureHandle = std::shared_ptr<CaptureBuffer>;

/// Installs `buffer` (or none) for the calling thread and returns the previous one.
CaptureHandle set_thread_capture(CaptureHandle buffer);

/// The calling thread's capture buffer, or null when its output is not captured.
const CaptureHandle& thread_capture();

/// The same, as a plain pointer the printing reads without a call.
extern constinit thread_local CaptureBuffer* thread_capture_buffer;

/// Writes the calling thread's captured bytes to standard output and switches
/// its capture off, so what follows goes straight out. The runner installs
/// this as the hook for failures that end the process.
void flush_thread_capture_to_stdout();

/// Whether threads started through the runtime take over their parent's buffer.
void set_capture_inheritance(bool enabled);
bool capture_inheritance();

}  // namespace vesk::rt
