// Keeping the runtime's own bookkeeping out of a thread sanitizer's sight.
// The locks and reference counts that every thread of a test passes (as it
// starts, as it ends, as it prints) would order the test's threads for the
// sanitizer, and a race between two of them would go unreported. The
// sanitizer's runtime defines the entry points below; without it they stay
// null and the scope is two tests.
#pragma once

extern "C" {
// Weak: present only when a thread sanitizer's runtime is linked in.
[[gnu::weak]] void __tsan_ignore_thread_begin();
[[gnu::weak]] void __tsan_ignore_thread_end();
[[gnu::weak]] void AnnotateIgnoreSyncBegin(const char* file, int line);
[[gnu::weak]] void AnnotateIgnoreSyncEnd(const char* file, int line);
}

namespace vesk::rt {

/// While it lives, a thread sanitizer sees neither the memory accesses nor
/// the locks and atomics of the calling thread.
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
