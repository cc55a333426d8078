// Telling a thread sanitizer about a hand-off it cannot see. A program built
// with one may link this library uninstrumented (an installed package): the
// atomics and futex of a hand-off are then invisible to it, and the data
// handed over looks raced. The sanitizer's runtime defines the two entry
// points below; without it they stay null and each call is one test.
#pragma once

extern "C" {
// Weak: present only when a thread sanitizer's runtime is linked in.
[[gnu::weak]] void __tsan_acquire(void* address);
[[gnu::weak]] void __tsan_release(void* address);
}

namespace vesk::rt {

/// Before the store that hands over what was written before it at `address`.
inline void hand_over_at(void* address) {
  if (__tsan_release != nullptr) __tsan_release(address);
}

/// After the load that sees the hand-over at `address`.
inline void take_over_at(void* address) {
  if (__tsan_acquire != nullptr) __tsan_acquire(address);
}

/// `value`, made on first use by whichever thread came first, after telling
/// the sanitizer it is made: for a function-local static,
/// `static T& value = made_for_all(*new T)`, read through `as_made`. The
/// compiler's check that a static is made is as invisible as the atomics.
template <typename T>
T& made_for_all(T& value) {
  hand_over_at(&value);
  return value;
}

template <typename T>
T& as_made(T& value) {
  take_over_at(&value);
  return value;
}

}  // namespace vesk::rt

extern "C" {
// Weak like the two above: a thread sanitizer's runtime defines them.
[[gnu::weak]] void __tsan_ignore_thread_begin();
[[gnu::weak]] void __tsan_ignore_thread_end();
[[gnu::weak]] void AnnotateIgnoreSyncBegin(const char* file, int line);
[[gnu::weak]] void AnnotateIgnoreSyncEnd(const char* file, int line);
}

namespace vesk::rt {

/// While it lives, a thread sanitizer sees neither the memory accesses nor
/// the locks and atomics of the calling thread: for the runtime's own
/// bookkeeping as a program's thread starts and ends. Seen, the locks and
/// reference counts that every thread of a test passes would order the
/// test's threads one after another, and a race between two of them would
/// go unreported.
class UnseenBySanitizer {
 public:
  UnseenBySanitizer() {
    if (__tsan_ignore_thread_begin == nullptr || AnnotateIgnoreSyncBegin == nullptr) return;
    __tsan_ignore_thread_begin();
    AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
    active_ = true;
  }
  ~UnseenBySanitizer() {
    if (!active_) return;
    AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
    __tsan_ignore_thread_end();
  }
  UnseenBySanitizer(const UnseenBySanitizer&) = delete;
  UnseenBySanitizer& operator=(const UnseenBySanitizer&) = delete;

 private:
  bool active_ = false;
};

}  // namespace vesk::rt
