// The threads tests run on. Every test gets a thread of its own, named after
// it, with the configured stack size, so no thread-local state passes from one
// test to the next. A test need not wait for its thread to start: threads
// are started ahead of need and wait, parked, until a test is handed to them.
// With several tests at once, a test's own thread starts the thread for a test
// after it (see ParkedSuccessor), so the loop that hands tests out does not
// start threads itself. Threads that have ended are joined without waiting for
// the others, and their stacks are kept for the next threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rt/threads/parked_thread.hpp"

namespace vesk::test_runner {

/// A thread that a test's thread parks for a later test, before its own body
/// runs: it starts while the test runs, beside the loop, and is there when the
/// test's result comes. Made by the loop, parked on the test's thread, taken
/// back by the loop; whichever of `park` and `take` comes second owns it.
class ParkedSuccessor {
 public:
  /// For an order the loop lets go of unused: deletes it, or leaves it to the
  /// thread that has yet to park it.
  struct GiveUp {
    void operator()(ParkedSuccessor* successor) const;
  };

  /// `stack` none: one of `stack_size` bytes is mapped where the thread parks.
  ParkedSuccessor(std::optional<rt::ThreadStack> stack, std::size_t stack_size);
  ParkedSuccessor(const ParkedSuccessor&) = delete;
  ParkedSuccessor& operator=(const ParkedSuccessor&) = delete;

  /// On the test's thread, once: starts the parked thread. After a `take`
  /// that found none, the successor is deleted here.
  void park();
  /// Once: the parked thread, or the errno with which the system refused it.
  /// None while `park` has not finished: the successor is then `park`'s to
  /// delete, and the caller lets go of it without deleting it.
  std::optional<std::variant<rt::ParkedThread, int>> take();

 private:
  enum Stage : std::uint8_t { ordered, parked, given_up };

  std::optional<rt::ThreadStack> stack_;
  std::size_t stack_size_;
  std::optional<std::variant<rt::ParkedThread, int>> parked_;
  std::atomic<std::uint8_t> stage_{ordered};
};

/// The loop's hold on an order: whatever way it is let go, the successor is
/// deleted once, by the loop or by the thread still parking it.
using SuccessorOrder = std::unique_ptr<ParkedSuccessor, ParkedSuccessor::GiveUp>;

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

  /// Starts one more parked thread when fewer than `wanted` are parked or
  /// ordered.
  /// Answers whether it did; a thread the system refuses now is asked for
  /// again by `start`, where the refusal is answered.
  bool park_one_more(std::size_t wanted);

  /// Makes sure a thread is parked for the next `start`. Returns 0, or the
  /// errno with which the system refused the thread.
  int ready_one();

  /// Just before `start`: a thread for a later test, to be parked by the
  /// thread of the test that starts now; null when `wanted` threads are
  /// parked (besides the one `start` takes) or ordered already, or after a
  /// refusal. Every order comes back to `collect`, or to `cancel` when no
  /// thread was given it.
  SuccessorOrder order_successor(std::size_t wanted);

  /// Once the test's thread sent its result, or was left behind: the ordered
  /// thread joins the parked ones. An order its thread has not finished is
  /// left to that thread, which may still write into it. Answers whether the
  /// system refused the thread (noted as by `start`).
  bool collect(SuccessorOrder successor);

  /// An order no thread was given.
  void cancel(SuccessorOrder successor);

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
  /// Threads ordered from tests' threads and not yet collected.
  std::size_t ordered_ = 0;
  bool refused_ = false;
};

}  // namespace vesk::test_runner
