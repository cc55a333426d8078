// Telling a thread sanitizer, and valgrind's thread checkers, about a hand-off
// they cannot see. A program built with a sanitizer may link this library
// uninstrumented (an installed package), and valgrind sees no atomics at all:
// the atomics and futex of a hand-off are then invisible, and the data handed
// over looks raced. The sanitizer's runtime defines the two entry points
// below; without it they stay null and each call is one test. The requests to
// valgrind are a few instructions that do nothing outside it.
#pragma once

#include "rt/threads/valgrind_request.hpp"

extern "C" {
// Weak: present only when a thread sanitizer's runtime is linked in.
[[gnu::weak]] void __tsan_acquire(void* address);
[[gnu::weak]] void __tsan_release(void* address);
}

namespace vesk::rt {

/// Before the store that hands over what was written before it at `address`.
inline void hand_over_at(void* address) {
  if (__tsan_release != nullptr) __tsan_release(address);
  valgrind::happens_before(address);
}

/// After the load that sees the hand-over at `address`.
inline void take_over_at(void* address) {
  if (__tsan_acquire != nullptr) __tsan_acquire(address);
  valgrind::happens_after(address);
}

/// A `T` made on first use by whichever thread comes first, for a
/// function-local static: `static const MadeForAll<T> value;`, read through
/// `get`. The compiler's check that a static is made is as invisible as the
/// atomics, so the maker hands over once the value and the pointer to it are
/// written, and each reader takes over before it reads the pointer. The value
/// is never destroyed.
template <typename T>
class MadeForAll {
 public:
  MadeForAll() : value_(new T) { hand_over_at(this); }

  T& get() const {
    take_over_at(const_cast<MadeForAll*>(this));
    return *value_;
  }

 private:
  T* value_;
};

}  // namespace vesk::rt
