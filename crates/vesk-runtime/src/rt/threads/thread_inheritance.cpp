// Handing on and taking over, in the order a started thread has always set
// them up: the capture, the crash report's test, the record.
#include "rt/threads/thread_inheritance.hpp"

#include <utility>

namespace vesk::rt {

ThreadInheritance ThreadInheritance::of_calling_thread() {
  ThreadInheritance inheritance;
  if (capture_inheritance()) inheritance.capture = thread_capture();
  inheritance.crash_owner = current_crash_owner();
  // A thread a test starts belongs to that test: its failures fail the test.
  inheritance.test_record = thread_test_record();
  return inheritance;
}

InheritedState::InheritedState(ThreadInheritance inheritance) {
  set_thread_capture(std::move(inheritance.capture));
  // A crash here names the test that started the thread.
  crash_watch_.emplace(inheritance.crash_owner);
  set_thread_test_record(std::move(inheritance.test_record));
}

InheritedState::~InheritedState() {
  set_thread_test_record(nullptr);
  set_thread_capture(nullptr);
}

}  // namespace vesk::rt
