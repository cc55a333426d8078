// Per-thread capture buffers and the switch that passes them on to child threads.
#include "rt/output/capture.hpp"

#include "rt/output/print.hpp"
#include "rt/threads/unseen_by_sanitizer.hpp"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace vesk::rt {
namespace {

thread_local CaptureHandle current_capture;
std::atomic<bool> inherit_capture{false};

// `bytes` into `destination`, or, where they exceed `capacity`, a line that
// says how many are left out and then as many of the last ones as fit.
std::size_t copy_tail(std::string_view bytes, unsigned char* destination, std::size_t capacity) {
  if (bytes.size() <= capacity) {
    if (!bytes.empty()) std::memcpy(destination, bytes.data(), bytes.size());
    return bytes.size();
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
    std::size_t left_out = bytes.size() - (capacity > mark_size ? capacity - mark_size : 0);
    first_digit = digits_end;
    do {
      *--first_digit = static_cast<char>('0' + left_out % 10);
      left_out /= 10;
    } while (left_out > 0);
    guess = before.size() + static_cast<std::size_t>(digits_end - first_digit) + after.size();
  }
  if (mark_size > capacity) {
    std::memcpy(destination, bytes.data() + bytes.size() - capacity, capacity);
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
  std::memcpy(at, bytes.data() + bytes.size() - kept, kept);
  return capacity;
}

}  // namespace

bool CaptureBuffer::append(std::string_view bytes) {
  // Every thread of a test prints here: seen, the lock would order them for
  // a thread sanitizer, and a race between two that print would go unseen.
  const UnseenBySanitizer unseen;
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  bytes_.append(bytes);
  return true;
}

std::string CaptureBuffer::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(bytes_, std::string());
}

std::string CaptureBuffer::take_newest(std::size_t capacity) {
  std::string bytes = take();
  if (bytes.size() <= capacity) return bytes;
  std::string kept(capacity, '\0');
  kept.resize(copy_tail(bytes, reinterpret_cast<unsigned char*>(kept.data()), capacity));
  return kept;
}

std::string CaptureBuffer::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  return std::exchange(bytes_, std::string());
}

std::size_t CaptureBuffer::copy_when_free(unsigned char* destination,
                                          std::size_t capacity) noexcept {
  // Another thread of the test may be appending: give it a moment.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (mutex_.try_lock()) {
      const std::size_t size = copy_tail(bytes_, destination, capacity);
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

bool append_to_thread_capture(std::string_view bytes) {
  if (!current_capture) return false;
  if (current_capture->append(bytes)) return true;
  // Its test has ended; it is not coming back.
  current_capture.reset();
  return false;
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
