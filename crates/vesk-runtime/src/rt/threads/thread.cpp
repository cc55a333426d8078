// pthread-based threads: std::thread can set neither the stack size nor the name.
#include "rt/threads/thread.hpp"

#include <limits.h>
#include <cstring>

#include "rt/threads/thread_identity.hpp"
#include "rt/threads/thread_inheritance.hpp"
#include "rt/threads/thread_start_hook.hpp"

namespace vesk::rt {

// Filled by spawn before the thread exists, except `failure`, which the thread writes and join
// reads only after pthread_join, so no lock is needed.
struct Thread::State {
  std::string name;
  std::function<void()> body;
  ThreadInheritance inheritance;
  std::optional<PanicPayload> failure;
};

namespace {

// Owns a reference to the state, so a thread that is never joined (its
// handle dropped) still has it.
void* thread_main(void* raw) {
  const std::unique_ptr<std::shared_ptr<Thread::State>> owned(
      static_cast<std::shared_ptr<Thread::State>*>(raw));
  Thread::State* state = owned->get();
  if (!state->name.empty()) set_current_thread_name(state->name);
  // Lives past the catch below, so the body runs with the capture and test record set, and both
  // are cleared before the thread ends.
  const InheritedState inherited(std::move(state->inheritance));
  state->failure = catch_unwind(state->body);
  return nullptr;
}

}  // namespace

// Raises but never rounds: 0 gives 2 MiB, 1 gives PTHREAD_STACK_MIN, and 3 MiB stays as it is.
std::size_t effective_stack_size(std::size_t requested) {
  const std::size_t stack = requested == 0 ? default_stack_size : requested;
  const auto minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  return stack < minimum ? minimum : stack;
}

Thread::Thread(pthread_t handle, std::shared_ptr<State> state)
    : handle_(handle), state_(std::move(state)) {}

Thread::Thread(Thread&& other) noexcept
    : handle_(other.handle_), state_(std::move(other.state_)), joined_(other.joined_) {
  // Keeps the moved-from handle's destructor from detaching a thread it no longer owns.
  other.joined_ = true;
}

Thread::~Thread() {
  // A thread that was never joined is left to finish on its own.
  if (!joined_) pthread_detach(handle_);
}

std::optional<PanicPayload> Thread::join() {
  pthread_join(handle_, nullptr);
  joined_ = true;
  return std::move(state_->failure);
}

std::variant<Thread, int> spawn(ThreadOptions options, std::function<void()> body) {
  auto state = std::make_shared<Thread::State>();
  state->name = std::move(options.name);
  state->body = std::move(body);
  // Must be read here, on the starting thread; in thread_main it would describe the new thread
  // instead.
  state->inheritance = ThreadInheritance::of_calling_thread();

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, effective_stack_size(options.stack_size));
  pthread_t handle{};
  // pthread passes one raw pointer, so the reference travels on the heap: thread_main frees it
  // once started, the error path below otherwise.
  auto* shared = new std::shared_ptr<Thread::State>(state);
  // Bypasses the pthread_create hook, since thread_main already does its own inheriting and
  // catching.
  if (error == 0) error = create_thread_unhooked(&handle, &attributes, &thread_main, shared);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete shared;
    return error;
  }
  return Thread(handle, std::move(state));
}

Thread spawn_or_fail(ThreadOptions options, std::function<void()> body) {
  auto started = spawn(std::move(options), std::move(body));
  if (int* error = std::get_if<int>(&started)) {
    std::string message = "failed to spawn thread: ";
    message.append(std::strerror(*error));
    panic(message);
  }
  // The handle left in the variant counts as joined, so destroying it detaches nothing.
  return std::move(std::get<Thread>(started));
}

}  // namespace vesk::rt
