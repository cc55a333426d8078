// The thread-creation hook and the frame that a started thread runs in.
#include "rt/threads/thread_start_hook.hpp"

#include <dlfcn.h>

#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "rt/failures/panic.hpp"
#include "rt/threads/thread_inheritance.hpp"

// The C library's own entry in a static program; absent (null) in a dynamic
// one, which finds the next definition through the dynamic linker instead.
extern "C" int __pthread_create_2_1(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
    __attribute__((weak));

namespace vesk::rt {
namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFunction next_create_function() {
  // In a static program the C library's entry is linked in, and the dynamic
  // linker, which is not, is not asked.
  static const CreateFunction next = [] {
    if (&__pthread_create_2_1 != nullptr) return &__pthread_create_2_1;
    return reinterpret_cast<CreateFunction>(::dlsym(RTLD_NEXT, "pthread_create"));
  }();
  return next;
}

struct StartRequest {
  void* (*routine)(void*);
  void* argument;
  ThreadInheritance inheritance;
};

bool belongs_to_test(const ThreadInheritance& inheritance) {
  return inheritance.capture || inheritance.test_record || inheritance.crash_owner.name != nullptr;
}

// A test's thread: a failure or an exception that escapes ends the thread's
// work and fails the test.
void* run_for_test(void* (*routine)(void*), void* argument) {
  void* result = nullptr;
  const std::optional<PanicPayload> failure = catch_unwind([&] { result = routine(argument); });
  if (failure) {
    if (const TestRecordHandle& record = thread_test_record()) {
      record->mark_failed(failure->message
                              ? *failure->message
                              : "a failure value of type `" + failure->type_name + "`");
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

void* start_thread(void* raw) {
  std::unique_ptr<StartRequest> request(static_cast<StartRequest*>(raw));
  void* (*routine)(void*) = request->routine;
  void* argument = request->argument;
  if (!belongs_to_test(request->inheritance)) {
    request.reset();
    return run_outside_tests(routine, argument);
  }
  // Known to its test while it runs, so a test that does not finish in time
  // shows where this thread stands too.
  struct Registered {
    TestRecordHandle record;
    explicit Registered(TestRecordHandle of) : record(std::move(of)) {
      if (record) record->add_thread(::pthread_self());
    }
    ~Registered() {
      if (record) record->remove_thread(::pthread_self());
    }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;
  } registered(request->inheritance.test_record);
  const InheritedState inherited(std::move(request->inheritance));
  request.reset();
  return run_for_test(routine, argument);
}

}  // namespace

int create_thread_unhooked(pthread_t* thread, const pthread_attr_t* attributes,
                           void* (*routine)(void*), void* argument) {
  const CreateFunction create = next_create_function();
  if (create == nullptr) return EAGAIN;
  return create(thread, attributes, routine, argument);
}

}  // namespace vesk::rt

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) {
  using namespace vesk::rt;
  auto* request =
      new (std::nothrow) StartRequest{routine, argument, ThreadInheritance::of_calling_thread()};
  if (request == nullptr) return EAGAIN;
  const int error = create_thread_unhooked(thread, attributes, &start_thread, request);
  if (error != 0) delete request;
  return error;
}
