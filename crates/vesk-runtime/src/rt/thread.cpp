// pthread-based threads: std::thread can set neither the stack size nor the name.
#include "rt/thread.hpp"

#include <limits.h>
#include <cstring>

#include "rt/capture.hpp"
#include "rt/crash_report.hpp"
#include "rt/thread_identity.hpp"

namespace vesk::rt {

struct Thread::State {
  std::string name;
  std::function<void()> body;
  CaptureHandle capture;
  CrashOwner crash_owner;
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
  set_thread_capture(std::move(state->capture));
  // A crash here names the test that started the thread.
  const InheritedCrashWatch crash_watch(state->crash_owner);
  state->failure = catch_unwind(state->body);
  set_thread_capture(nullptr);
  return nullptr;
}

}  // namespace

Thread::Thread(pthread_t handle, std::shared_ptr<State> state)
    : handle_(handle), state_(std::move(state)) {}

Thread::Thread(Thread&& other) noexcept
    : handle_(other.handle_), state_(std::move(other.state_)), joined_(other.joined_) {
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
  if (capture_inheritance()) state->capture = thread_capture();
  state->crash_owner = current_crash_owner();

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  std::size_t stack = options.stack_size == 0 ? default_stack_size : options.stack_size;
  const auto minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  if (stack < minimum) stack = minimum;
  int error = pthread_attr_setstacksize(&attributes, stack);
  pthread_t handle{};
  auto* shared = new std::shared_ptr<Thread::State>(state);
  if (error == 0) error = pthread_create(&handle, &attributes, &thread_main, shared);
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
  return std::move(std::get<Thread>(started));
}

}  // namespace vesk::rt
