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
