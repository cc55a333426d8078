// A thread started before it has work: it exists, on a stack the caller
// keeps, and waits until it is handed a name and a body. Starting the thread
// is then off the path of whoever hands the work over; the thread itself is
// still used for one body only, so nothing of one body's thread-local state
// reaches another.
#pragma once

#include <pthread.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "rt/threads/thread_stack.hpp"

namespace vesk::rt {

/// How many parked threads wait without work, or end without having had
/// any: room of the system's the runner holds and can give back.
std::size_t idle_parked_threads();

class ParkedThread {
 public:
  /// Starts a thread on `stack`. It makes the stack's signal stack its
  /// alternate signal stack, then waits. Returns the errno with which the
  /// system refused the thread.
  static std::variant<ParkedThread, int> park(ThreadStack stack);

  ParkedThread(ParkedThread&& other) noexcept;
  ParkedThread& operator=(ParkedThread&&) = delete;
  /// A thread never handed work is released and joined. One that was handed
  /// work and not joined is left to finish on its own, and keeps its stack.
  ~ParkedThread();

  /// Hands the work over, at most once: the thread names itself `name`,
  /// takes over what a thread started by the calling thread would (see
  /// ThreadInheritance), runs `body` (a failure inside it stops only the
  /// body) and ends.
  void start(std::string name, std::function<void()> body);
  /// Lets a thread that was never handed work end.
  void release();

  /// When the thread has ended: joins it and gives its stack back.
  std::optional<ThreadStack> try_join();
  /// Waits for the thread to end and gives its stack back.
  ThreadStack join();

  /// What the thread and its handle share until both are done with it.
  struct State;

 private:
  ParkedThread(pthread_t handle, std::shared_ptr<State> state, ThreadStack stack);
  void hand_over();
  /// After the thread ended: its stack back.
  ThreadStack joined();

  pthread_t handle_;
  std::shared_ptr<State> state_;
  std::optional<ThreadStack> stack_;
  bool handed_over_ = false;
  bool joined_ = false;
};

}  // namespace vesk::rt
