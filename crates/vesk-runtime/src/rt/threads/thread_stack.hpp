// Memory for one thread that the runtime maps once and hands to thread after
// thread: the stack, a guard page below it, and an alternate signal stack of
// the thread's own, so a thread started on it needs neither a stack of the C
// library's (which would be released page by page at every thread's exit)
// nor a signal stack that is set up and taken down per use.
//
// Under a sanitizer the stack itself is left to the C library: the
// sanitizer's thread start enlarges a stack too small for its own per-thread
// state, which it can do only for a stack it is asked to allocate.
#pragma once

#include <cstddef>
#include <variant>

namespace vesk::rt {

class ThreadStack {
 public:
  /// Maps memory for a stack of `stack_size` bytes (0 takes the default of
  /// 2 MiB; the system's minimum at least). Returns the errno when the system
  /// refuses, EAGAIN when it has no memory: the refusal of a thread start.
  static std::variant<ThreadStack, int> map(std::size_t requested);

  ThreadStack(ThreadStack&& other) noexcept;
  ThreadStack& operator=(ThreadStack&& other) noexcept;
  ~ThreadStack();

  /// The lowest address and the size of the stack, as pthread_attr_setstack
  /// takes them; the lowest address is null where the C library is to
  /// allocate a stack of that size.
  void* stack_low() const { return stack_low_; }
  std::size_t stack_size() const { return stack_size_; }
  /// The alternate signal stack, of `crash_signal_stack_size` bytes; null
  /// under a sanitizer, which keeps the signal stack of each thread itself.
  void* signal_stack() const { return signal_stack_; }

  /// Gives the memory up without unmapping it: a thread that may still run
  /// on it keeps it until the process ends.
  void abandon();

 private:
  ThreadStack(void* mapping, std::size_t mapping_size, std::size_t stack_size, bool own_stack);

  void* mapping_ = nullptr;
  std::size_t mapping_size_ = 0;
  void* stack_low_ = nullptr;
  std::size_t stack_size_ = 0;
  void* signal_stack_ = nullptr;
};

}  // namespace vesk::rt
