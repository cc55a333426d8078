// The hand-over is one word: the thread sleeps on it only when the work is
// not there yet, and the hand-over wakes it only when it sleeps, so each side
// enters the kernel at most once.
#include "rt/threads/parked_thread.hpp"

#include <atomic>
#include <cstdint>
#include <utility>

#include "rt/crash/crash_report.hpp"
#include "rt/failures/panic.hpp"
#include "rt/threads/futex.hpp"
#include "rt/threads/happens_before.hpp"
#include "rt/threads/refused_threads.hpp"
#include "rt/threads/thread_identity.hpp"
#include "rt/threads/thread_inheritance.hpp"
#include "rt/threads/thread_start_hook.hpp"

namespace vesk::rt {
namespace {

enum HandOver : std::uint32_t { waiting = 0, sleeping = 1, handed = 2 };

std::atomic<std::size_t> idle_threads{0};

}  // namespace

struct ParkedThread::State {
  std::atomic<std::uint32_t> hand_over{waiting};
  void* signal_stack = nullptr;
  // Written before the hand-over, read by the thread after it.
  std::string name;
  std::function<void()> body;  ///< empty when the thread is released
  ThreadInheritance inheritance;
};

namespace {

void wait_for_hand_over(ParkedThread::State& state) {
  std::uint32_t seen = state.hand_over.load(std::memory_order_acquire);
  while (seen != handed) {
    if (seen == waiting &&
        !state.hand_over.compare_exchange_weak(seen, sleeping, std::memory_order_acquire)) {
      continue;
    }
    futex_wait(state.hand_over, sleeping);
    seen = state.hand_over.load(std::memory_order_acquire);
  }
  take_over_at(&state.hand_over);
}

// Owns a reference to the state, so a thread whose handle is gone still has
// it. Answers whether the thread was handed work.
bool run_parked(void* raw) {
  const std::unique_ptr<std::shared_ptr<ParkedThread::State>> owned(
      static_cast<std::shared_ptr<ParkedThread::State>*>(raw));
  ParkedThread::State& state = **owned;
  if (state.signal_stack != nullptr) use_own_signal_stack(state.signal_stack);
  wait_for_hand_over(state);
  if (!state.body) return false;
  idle_threads.fetch_sub(1, std::memory_order_relaxed);
  wait_for_room_to_set_up();
  set_current_thread_name(state.name);
  {
    const InheritedState inherited(std::move(state.inheritance));
    // The body reports its own failures; this frame only keeps one from
    // ending the process.
    (void)catch_unwind(state.body);
  }
  // What the body holds is let go as it ends, not when the handle goes.
  state.body = nullptr;
  return true;
}

// The address a thread's end is handed over at, to whoever joins it.
void* end_of(pthread_t thread) {
  return reinterpret_cast<void*>(thread);
}

void* parked_main(void* raw) {
  // A released thread is idle until here.
  if (!run_parked(raw)) idle_threads.fetch_sub(1, std::memory_order_relaxed);
  // After the last touch of the state, for the checkers (see `joined`).
  hand_over_at(end_of(pthread_self()));
  return nullptr;
}

}  // namespace

std::size_t idle_parked_threads() {
  return idle_threads.load(std::memory_order_relaxed);
}

std::variant<ParkedThread, int> ParkedThread::park(ThreadStack stack) {
  auto state = std::make_shared<State>();
  valgrind::not_a_race(&state->hand_over, sizeof state->hand_over);
  state->signal_stack = stack.signal_stack();

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = stack.stack_low() != nullptr
                  ? pthread_attr_setstack(&attributes, stack.stack_low(), stack.stack_size())
                  : pthread_attr_setstacksize(&attributes, stack.stack_size());
  pthread_t handle{};
  auto* shared = new std::shared_ptr<State>(state);
  // Counted before it starts, so it never ends uncounted.
  idle_threads.fetch_add(1, std::memory_order_relaxed);
  if (error == 0) error = create_thread_unhooked(&handle, &attributes, &parked_main, shared);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    idle_threads.fetch_sub(1, std::memory_order_relaxed);
    delete shared;
    return error;
  }
  return ParkedThread(handle, std::move(state), std::move(stack));
}

ParkedThread::ParkedThread(pthread_t handle, std::shared_ptr<State> state, ThreadStack stack)
    : handle_(handle), state_(std::move(state)), stack_(std::move(stack)) {}

ParkedThread::ParkedThread(ParkedThread&& other) noexcept
    : handle_(other.handle_),
      state_(std::move(other.state_)),
      stack_(std::move(other.stack_)),
      handed_over_(other.handed_over_),
      joined_(std::exchange(other.joined_, true)) {}

ParkedThread::~ParkedThread() {
  if (joined_) return;
  if (!handed_over_) {
    release();
    (void)join();
    return;
  }
  if (std::optional<ThreadStack> stack = try_join()) return;
  pthread_detach(handle_);
  stack_->abandon();
}

void ParkedThread::start(std::string name, std::function<void()> body) {
  state_->name = std::move(name);
  state_->body = std::move(body);
  state_->inheritance = ThreadInheritance::of_calling_thread();
  hand_over();
}

void ParkedThread::release() {
  if (!handed_over_) hand_over();
}

void ParkedThread::hand_over() {
  handed_over_ = true;
  hand_over_at(&state_->hand_over);
  if (state_->hand_over.exchange(handed, std::memory_order_acq_rel) == sleeping) {
    futex_wake_one(state_->hand_over);
  }
}

std::optional<ThreadStack> ParkedThread::try_join() {
  if (pthread_tryjoin_np(handle_, nullptr) != 0) return std::nullopt;
  return joined();
}

ThreadStack ParkedThread::join() {
  pthread_join(handle_, nullptr);
  return joined();
}

ThreadStack ParkedThread::joined() {
  // The thread was started past the checkers' view of thread starts, so
  // they see no join of it either.
  take_over_at(end_of(handle_));
  // What the thread wrote on its stacks after its last hand-over (its
  // thread_local values' destructors) is over: the next thread starts afresh.
  if (stack_->stack_low() != nullptr) {
    valgrind::forget_accesses(stack_->stack_low(), stack_->stack_size());
  }
  if (stack_->signal_stack() != nullptr) {
    valgrind::forget_accesses(stack_->signal_stack(), crash_signal_stack_size);
  }
  joined_ = true;
  return std::move(*stack_);
}

}  // namespace vesk::rt
