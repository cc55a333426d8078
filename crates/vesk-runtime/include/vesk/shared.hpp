// Resources shared by the tests of a run: vesk::shared<T>() makes one `T` for
// the whole process, the first time a test asks. Part of <vesk/test.hpp>.
//
//   struct Device { Device() { VESK_ASSERT(open_device()); } ~Device() { close_device(); } };
//   VESK_TEST(device, uploads) { upload(vesk::shared<Device>(), sample()); }
#pragma once

#include <new>

#include <vesk/test.hpp>

namespace vesk {
namespace detail {

/// A failure met while making a shared resource, kept to fail every test
/// that asks for it.
struct SharedFailure;

/// Calls `make(storage)`. When it succeeds, `destroy(storage)` is kept for
/// the end of the run and null returned; when it fails (a failure report, or
/// an exception, which is reported at `where`), the failure is returned.
const SharedFailure* make_shared_resource(void* storage, void (*make)(void*),
                                          void (*destroy)(void*), const Where& where);

/// Stops the calling test with `failure`: the call that met it goes on with
/// its report, every later one writes the same report again.
[[noreturn]] void fail_with_shared_failure(const SharedFailure& failure, bool met_here);

/// For thread checkers that do not see the compiler's guard of a static:
/// the slot at `slot` is made, all of it written; a thread reaching it reads
/// it only after.
void shared_slot_made(const void* slot);
void shared_slot_reached(const void* slot);

template <typename T>
struct SharedSlot {
  SharedSlot(const Where& where, bool& made_here)
      : failure(make_shared_resource(storage, &make, &destroy, where)) {
    made_here = true;
    shared_slot_made(this);
  }
  static void make(void* at) { ::new (at) T(); }
  static void destroy(void* at) { std::launder(static_cast<T*>(at))->~T(); }
  T& get() { return *std::launder(reinterpret_cast<T*>(storage)); }

  alignas(T) unsigned char storage[sizeof(T)];
  const SharedFailure* failure;
};

}  // namespace detail

/// The process's one `T`, made with `T()` the first time a test asks for it
/// and destroyed when the run ends, after the last test (never while a test
/// may still use it). Tests on several threads may ask at once: one makes
/// it, the others wait. A failure while making it (a failed assertion or an
/// exception in the constructor) fails that test and every later one that
/// asks, each with the same report, and `T` is not made again.
template <typename T>
T& shared(const detail::Where& where = VESK_DETAIL_HERE) {
  bool made_here = false;
  static detail::SharedSlot<T> slot(where, made_here);
  detail::shared_slot_reached(&slot);
  if (slot.failure != nullptr) detail::fail_with_shared_failure(*slot.failure, made_here);
  return slot.get();
}

}  // namespace vesk
