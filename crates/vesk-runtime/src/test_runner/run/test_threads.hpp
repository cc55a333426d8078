// The threads tests run on. Every test gets a thread of its own, named after
// it, with the configured stack size, so no thread-local state passes from one
// test to the next. A test need not wait for its thread to start: threads
// are started ahead of need and wait, parked, until a test is handed to them.
// Threads that have ended are joined without waiting for the others, and
// their stacks are kept for the next threads.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <string>
#include <variant>
#include <vector>

#include "rt/threads/parked_thread.hpp"

namespace vesk::test_runner {

class TestThreads {
 public:
  /// `stack_size` 0 takes the runtime's default.
  explicit TestThreads(std::size_t stack_size) : stack_size_(stack_size) {}
  TestThreads(const TestThreads&) = delete;
  TestThreads& operator=(const TestThreads&) = delete;
  /// Releases the parked threads; threads still running are left to finish
  /// on their own.
  ~TestThreads();

  /// Runs `body` on a fresh thread named `name`: a parked one when there is
  /// one, else one started now. Returns 0, or the errno with which the system
  /// refused the new thread.
  int start(std::string name, std::function<void()> body);

  /// Starts one more parked thread when fewer than `wanted` are parked.
  /// Answers whether it did; a thread the system refuses now is asked for
  /// again by `start`, where the refusal is answered.
  bool park_one_more(std::size_t wanted);

  /// Makes sure a thread is parked for the next `start`. Returns 0, or the
  /// errno with which the system refused the thread.
  int ready_one();

  /// Whether the system has refused a thread since the threads were made,
  /// or the parked threads were released.
  bool refused() const { return refused_; }

  /// Lets the parked threads end, so what they hold of the system goes back,
  /// and from now on holds neither parked threads nor spare stacks (as after
  /// a refusal of the runner's own thread).
  void release_parked();

  /// Joins the threads that have ended, without waiting for the others.
  void join_ended();

  /// Waits for every thread that was handed a test to end.
  void join_all();

 private:
  std::variant<rt::ParkedThread, int> park_one();
  /// Keeps the stack of a thread that ended for the next one, unless the
  /// system has refused a thread.
  void keep_spare(rt::ThreadStack stack);

  std::size_t stack_size_;
  std::vector<rt::ThreadStack> spare_stacks_;
  std::deque<rt::ParkedThread> parked_;
  std::list<rt::ParkedThread> started_;
  bool refused_ = false;
};

}  // namespace vesk::test_runner
