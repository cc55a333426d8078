// Per-thread output capture: the buffer a test's printing goes to while capture is on.
//
// This is process-wide mutable state by nature: each thread holds a handle to at
// most one buffer, and threads started through the runtime may inherit it.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vesk::rt {

/// How much is kept of what a test cut short printed (by a crash, a stop
/// signal or its time limit): the newest bytes, up to this many.
inline constexpr std::size_t cut_short_output_limit = std::size_t{16} << 20;

/// A byte buffer shared by a test's thread and the threads it starts.
class CaptureBuffer {
 public:
  /// Appends bytes under the buffer's lock, so that one piece is never split.
  /// Answers false, keeping nothing, once the buffer is closed.
  bool append(std::string_view bytes);
  /// Takes the bytes out, leaving the buffer empty.
  std::string take();
  /// Takes the bytes out as `take` does, keeping of more than `capacity` the
  /// last ones after the line `copy_when_free` writes.
  std::string take_newest(std::size_t capacity);
  /// Takes the bytes out for good, as the test ends: later appends are
  /// refused, so a thread that outlives the test prints elsewhere.
  std::string close();
  /// For the crash handler: copies the bytes into `destination` and answers
  /// how many. Where more than `capacity` were written, the last ones are
  /// kept, those nearest the crash, after a line that says how many earlier
  /// bytes are left out. Only takes the lock, never waits on it for long,
  /// and allocates nothing; answers 0 when the lock stays taken (the crash
  /// may have come in the middle of an append).
  std::size_t copy_when_free(unsigned char* destination, std::size_t capacity) noexcept;

 private:
  std::mutex mutex_;
  std::string bytes_;
  bool closed_ = false;
};

using CaptureHandle = std::shared_ptr<CaptureBuffer>;

/// Installs `buffer` (or none) for the calling thread and returns the previous one.
CaptureHandle set_thread_capture(CaptureHandle buffer);

/// The calling thread's capture buffer, or null when its output is not captured.
const CaptureHandle& thread_capture();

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
