// Per-thread capture buffers and the switch that passes them on to child threads.
#include "rt/capture.hpp"

#include "rt/print.hpp"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace vesk::rt {
namespace {

// Collects output in locked buffers and remembers, per thread, which buffer is current. Swapping
// the handle returns the old one, which lets the flush detach a buffer before draining it. The
// inheritance switch is one flag for the whole process, and these functions only store and report
// it.
thread_local CaptureHandle current_capture;
std::atomic<bool> inherit_capture{false};

}  // namespace

void CaptureBuffer::append(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  bytes_.append(bytes);
}

std::string CaptureBuffer::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(bytes_, std::string());
}

// Runs in the crash handler, where the lock's holder may never continue, so it gives up after 1000
// tries. The result 0 then looks like an empty buffer. Bytes beyond the capacity are cut off, and
// the buffer keeps its contents.
std::size_t CaptureBuffer::copy_when_free(unsigned char* destination,
                                          std::size_t capacity) noexcept {
  // Another thread of the test may be appending: give it a moment.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (mutex_.try_lock()) {
      const std::size_t size = bytes_.size() < capacity ? bytes_.size() : capacity;
      std::memcpy(destination, bytes_.data(), size);
      mutex_.unlock();
      return size;
    }
    ::sched_yield();
  }
  return 0;
}

CaptureHandle set_thread_capture(CaptureHandle buffer) {
  return std::exchange(current_capture, std::move(buffer));
}

const CaptureHandle& thread_capture() {
  return current_capture;
}

void flush_thread_capture_to_stdout() {
  if (CaptureHandle buffer = set_thread_capture(nullptr)) {
    (void)write_all(STDOUT_FILENO, buffer->take());
  }
}

void set_capture_inheritance(bool enabled) {
  inherit_capture.store(enabled, std::memory_order_relaxed);
}

bool capture_inheritance() {
  return inherit_capture.load(std::memory_order_relaxed);
}

}  // namespace vesk::rt
