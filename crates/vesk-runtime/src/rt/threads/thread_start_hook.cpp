// The thread-creation hook and the frame that a started thread runs in.
#include "rt/threads/thread_start_hook.hpp"

#include <dlfcn.h>

#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "rt/failures/panic.hpp"
#include "rt/failures/running_tests.hpp"
#include "rt/threads/refused_threads.hpp"
#include "rt/threads/thread_inheritance.hpp"
#include "rt/threads/unseen_by_sanitizer.hpp"

// The C library's own entry in a static program; absent (null) in a dynamic
// one, which finds the next definition through the dynamic linker instead.
extern "C" int __pthread_create_2_1(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
    __attribute__((weak));

// A static link takes the C library's thread creation in only for a caller
// other than `pthread_create`, which the hook defines: C11's thread start is
// one, and its part of the C library calls that entry. Referring to it here
// brings both in, whoever links the program; a dynamic link finds it in the
// shared C library and loads nothing more.
extern "C" int thrd_create(unsigned long*, int (*)(void*), void*);
[[gnu::used]] static const void* const static_link_takes_thread_creation =
    reinterpret_cast<const void*>(&thrd_create);

namespace vesk::rt {
namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Where a thread really starts from the hook, and whether the hook is the
// first definition the program's calls reach.
struct CreateRoute {
  CreateFunction next = nullptr;
  bool hook_first = true;
  CreateFunction first = nullptr;  ///< the definition before the hook, if any
};

CreateRoute find_create_route() {
  // In a static program the C library's entry is linked in, and the dynamic
  // linker, which is not, is not asked.
  if (&__pthread_create_2_1 != nullptr) return {&__pthread_create_2_1, true};
  CreateRoute route;
  // Whether the first definition lies in this object: a shared library with
  // the hook may be loaded after a sanitizer's runtime, whose definition then
  // comes first and calls this one as the C library's.
  Dl_info first{};
  Dl_info here{};
  const void* first_definition = ::dlsym(RTLD_DEFAULT, "pthread_create");
  route.hook_first = first_definition == nullptr || ::dladdr(first_definition, &first) == 0 ||
                     ::dladdr(reinterpret_cast<const void*>(&find_create_route), &here) == 0 ||
                     first.dli_fbase == here.dli_fbase;
  // A sanitizer after the hook must still see every thread start: its entry
  // is not always the next definition (its runtime may be linked into the
  // program beside the hook).
  if (route.hook_first) {
    for (const char* sanitizer_entry :
         {"__interceptor_pthread_create", "___interceptor_pthread_create"}) {
      if (void* found = ::dlsym(RTLD_DEFAULT, sanitizer_entry)) {
        route.next = reinterpret_cast<CreateFunction>(found);
        return route;
      }
    }
  }
  route.first = reinterpret_cast<CreateFunction>(const_cast<void*>(first_definition));
  route.next = reinterpret_cast<CreateFunction>(::dlsym(RTLD_NEXT, "pthread_create"));
  return route;
}

const CreateRoute& create_route() {
  static const CreateRoute route = find_create_route();
  return route;
}

// Set while the runtime starts a thread of its own through a definition that
// comes before the hook: the hook then passes the start on untouched.
thread_local bool passing_through = false;

struct StartRequest {
  void* (*routine)(void*);
  void* argument;
  ThreadInheritance inheritance;
};

bool belongs_to_test(const ThreadInheritance& inheritance) {
  return inheritance.capture || inheritance.test_record || inheritance.crash_owner.name != nullptr;
}

// Set on every thread that came through the hook: a thread of the program,
// not of the runtime.
thread_local bool started_through_hook = false;

// A test's thread: a failure or an exception that escapes ends the thread's
// work and fails the test. One reported after the test ended was taken as a
// failure outside any test, and the thread let go of the record then.
void* run_for_test(void* (*routine)(void*), void* argument) {
  void* result = nullptr;
  const std::optional<PanicPayload> failure = catch_unwind([&] { result = routine(argument); });
  if (failure) {
    const TestRecordHandle& record = thread_test_record();
    // Reported while the test ran, and the test ended before it took the
    // failure: the run fails instead.
    if (record && !record->mark_failed(failure->message ? *failure->message
                                                        : "a failure value of type `" +
                                                              failure->type_name + "`")) {
      note_stray_failure();
    }
  }
  return result;
}

// Any other thread: a failed assertion ends its work; what else escapes
// takes its usual course.
void* run_outside_tests(void* (*routine)(void*), void* argument) {
  void* result = nullptr;
  (void)catch_failures([&] { result = routine(argument); });
  return result;
}

// What a test's thread holds of the test, up to the thread's very end: the
// destructors of its thread_local objects run before a join returns, so a
// failure in one is the test's too. Known to the test while it lives, so a
// test that does not finish in time shows where this thread stands.
class TestThreadTie {
 public:
  explicit TestThreadTie(ThreadInheritance inheritance)
      : record_(inheritance.test_record), inherited_(std::move(inheritance)) {
    if (record_) record_->add_thread(::pthread_self());
  }
  ~TestThreadTie() {
    if (record_) record_->remove_thread(::pthread_self());
  }
  TestThreadTie(const TestThreadTie&) = delete;
  TestThreadTie& operator=(const TestThreadTie&) = delete;

 private:
  TestRecordHandle record_;
  InheritedState inherited_;
};

// Destroyed after every thread_local object made after it, and before those
// of the runtime made before it (the record and capture it resets).
struct TestThreadTieSlot {
  std::optional<TestThreadTie> tie;
  ~TestThreadTieSlot() {
    const UnseenBySanitizer unseen;
    tie.reset();
  }
};

void tie_to_test(ThreadInheritance inheritance) {
  (void)thread_test_record();
  (void)thread_capture();
  static thread_local TestThreadTieSlot slot;
  slot.tie.emplace(std::move(inheritance));
}

void* start_thread(void* raw) {
  wait_for_room_to_set_up();
  started_through_hook = true;
  std::unique_ptr<StartRequest> request(static_cast<StartRequest*>(raw));
  void* (*routine)(void*) = request->routine;
  void* argument = request->argument;
  if (!belongs_to_test(request->inheritance)) {
    request.reset();
    return run_outside_tests(routine, argument);
  }
  {
    const UnseenBySanitizer unseen;
    tie_to_test(std::move(request->inheritance));
    request.reset();
  }
  return run_for_test(routine, argument);
}

}  // namespace

int create_thread_unhooked(pthread_t* thread, const pthread_attr_t* attributes,
                           void* (*routine)(void*), void* argument) {
  const CreateRoute& route = create_route();
  if (route.next == nullptr) return EAGAIN;
  if (route.hook_first || route.first == nullptr) {
    return route.next(thread, attributes, routine, argument);
  }
  // Through the definition before the hook, so a sanitizer there sees it.
  passing_through = true;
  const int error = route.first(thread, attributes, routine, argument);
  passing_through = false;
  return error;
}

bool started_by_program() {
  return started_through_hook;
}

}  // namespace vesk::rt

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) {
  using namespace vesk::rt;
  if (passing_through) {
    const CreateFunction next = create_route().next;
    return next != nullptr ? next(thread, attributes, routine, argument) : EAGAIN;
  }
  StartRequest* request = nullptr;
  {
    const UnseenBySanitizer unseen;
    request =
        new (std::nothrow) StartRequest{routine, argument, ThreadInheritance::of_calling_thread()};
  }
  if (request == nullptr) return EAGAIN;
  // Outside the unseen part: a sanitizer orders the start after what the
  // starting thread did before, as it would without the runtime.
  int error = create_thread_unhooked(thread, attributes, &start_thread, request);
  if (error == EAGAIN && belongs_to_test(request->inheritance)) {
    error = start_again_when_tests_leave_room(
        [&] { return create_thread_unhooked(thread, attributes, &start_thread, request); });
  }
  if (error != 0) {
    const UnseenBySanitizer unseen;
    delete request;
  }
  return error;
}
