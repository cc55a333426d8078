// Resources shared by the tests of a run: vesk::shared<T>() makes one `T` for
// the whole process, the first time a test asks. Part of <vesk/test.hpp>.
//
//   struct Device { Device() { VESK_ASSERT(open_device()); } ~Device() { close_device(); } };
//   VESK_TEST(device, uploads) { upload(vesk::shared<Device>(), sample()); }
#pragma once

#include <cstddef>
#include <new>

#include <vesk/test.hpp>

namespace vesk {
namespace detail {

/// A failure met while making a shared resource, kept to fail every test
/// that asks for it.
struct SharedFailure;

/// Stops the calling test with `failure`: the call that met it goes on with
/// its report, every later one writes the same report again.
[[noreturn]] void fail_with_shared_failure(const SharedFailure& failure, bool met_here);

/// A shared resource as made: the object, or the failure met making it.
struct SharedResource {
  void* object;
  const SharedFailure* failure;
};

/// The process's one resource of the type `type` names (the name of
/// shared_type<T>, as the compiler writes it): the first call, from any
/// module of the program, makes it with `make(storage)` in storage of `size`
/// bytes aligned to `align`, sets `made_here` and keeps `destroy` for the end
/// of the run; calls on other threads meanwhile wait for it. A type the name
/// cannot tell from another one (in an unnamed namespace) gets a resource of
/// each call.
const SharedResource& shared_resource(const char* type, std::size_t size, std::size_t align,
                                      void (*make)(void*), void (*destroy)(void*),
                                      const Where& where, bool& made_here);

/// For thread checkers that do not see the compiler's guard of a static: the
/// static at `known` is made, all of it written; a thread reaching it reads
/// it only after.
void shared_known_made(const void* known);
void shared_known_reached(const void* known);

/// A module's static record of the resource it found, which tells the
/// thread checkers that it is made before the guard lets other threads on.
struct SharedKnown {
  explicit SharedKnown(const SharedResource& found) : resource(found) { shared_known_made(this); }
  const SharedResource& resource;
};

template <typename T>
const char* shared_type() {
  return __PRETTY_FUNCTION__;
}

template <typename T>
struct SharedMaking {
  static void make(void* at) { ::new (at) T(); }
  static void destroy(void* at) { std::launder(static_cast<T*>(at))->~T(); }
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
  // Looked up by name once per module: a shared library of tests built with
  // hidden visibility gets the program's one `T` too.
  static const detail::SharedKnown known(detail::shared_resource(
      detail::shared_type<T>(), sizeof(T), alignof(T), &detail::SharedMaking<T>::make,
      &detail::SharedMaking<T>::destroy, where, made_here));
  detail::shared_known_reached(&known);
  const detail::SharedResource& resource = known.resource;
  if (resource.failure != nullptr) detail::fail_with_shared_failure(*resource.failure, made_here);
  return *std::launder(static_cast<T*>(resource.object));
}

}  // namespace vesk
