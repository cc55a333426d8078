// Starting named threads with a chosen stack size; they take over their
// parent's capture buffer while capture inheritance is on, and always their
// parent's test record.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "rt/failures/panic.hpp"

namespace vesk::rt {

struct ThreadOptions {
  std::string name;            ///< full name; empty leaves the thread unnamed
  std::size_t stack_size = 0;  ///< bytes; 0 takes the runtime's default of 2 MiB
};

/// A started thread; `join` must be called exactly once.
class Thread {
 public:
  Thread(Thread&&) noexcept;
  Thread& operator=(Thread&&) = delete;
  ~Thread();

  /// Waits for the thread; returns the failure that stopped its body, if any.
  std::optional<PanicPayload> join();

  /// What the new thread needs; shared with it until it ends.
  struct State;

 private:
  Thread(pthread_t handle, std::shared_ptr<State> state);
  friend std::variant<Thread, int> spawn(ThreadOptions, std::function<void()>);

  pthread_t handle_;
  std::shared_ptr<State> state_;
  bool joined_ = false;
};

inline constexpr std::size_t default_stack_size = 2 * 1024 * 1024;

/// The stack size a thread gets when `requested` bytes are asked for: 0 takes
/// the default, and a size below the system's minimum takes the minimum.
std::size_t effective_stack_size(std::size_t requested);

/// Starts `body` on a new thread. Returns the thread, or the errno with which
/// the system refused it. A failure inside `body` stops only the body; `join`
/// returns it.
std::variant<Thread, int> spawn(ThreadOptions options, std::function<void()> body);

/// Starts a thread like `spawn` and fails (with a failure report) when the
/// system refuses it.
Thread spawn_or_fail(ThreadOptions options, std::function<void()> body);

}  // namespace vesk::rt
