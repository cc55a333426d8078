// Parked threads in the order they were started, started threads until they
// are joined, the stacks of joined threads for the next ones, and the threads
// ordered from tests' threads.
#include "test_runner/run/test_threads.hpp"

#include <optional>
#include <utility>

#include "rt/threads/happens_before.hpp"

namespace vesk::test_runner {
namespace {

std::variant<rt::ParkedThread, int> park_on(std::optional<rt::ThreadStack> stack,
                                            std::size_t stack_size) {
  if (!stack) {
    auto mapped = rt::ThreadStack::map(stack_size);
    if (const int* error = std::get_if<int>(&mapped)) return *error;
    stack.emplace(std::move(std::get<rt::ThreadStack>(mapped)));
  }
  return rt::ParkedThread::park(std::move(*stack));
}

}  // namespace

ParkedSuccessor::ParkedSuccessor(std::optional<rt::ThreadStack> stack, std::size_t stack_size)
    : stack_(std::move(stack)), stack_size_(stack_size) {
  // Its hand-overs are told to the checkers; the word itself is atomic.
  rt::valgrind::not_a_race(&stage_, sizeof stage_);
}

void ParkedSuccessor::park() {
  parked_.emplace(park_on(std::move(stack_), stack_size_));
  stack_.reset();
  rt::hand_over_at(this);
  if (stage_.exchange(parked, std::memory_order_acq_rel) == given_up) {
    rt::take_over_at(this);
    delete this;
  }
}

std::optional<std::variant<rt::ParkedThread, int>> ParkedSuccessor::take() {
  rt::hand_over_at(this);
  if (stage_.exchange(given_up, std::memory_order_acq_rel) != parked) return std::nullopt;
  rt::take_over_at(this);
  std::optional<std::variant<rt::ParkedThread, int>> taken;
  taken.emplace(std::move(*parked_));
  parked_.reset();
  return taken;
}

void ParkedSuccessor::GiveUp::operator()(ParkedSuccessor* successor) const {
  // A parked thread taken here was never handed work: it ends as it goes.
  if (successor->take()) delete successor;
}

TestThreads::~TestThreads() {
  // All released first, so they end side by side while the first is joined.
  for (rt::ParkedThread& thread : parked_) thread.release();
}

int TestThreads::start(std::string name, std::function<void()> body) {
  if (const int error = ready_one()) return error;
  started_.push_back(std::move(parked_.front()));
  parked_.pop_front();
  started_.back().start(std::move(name), std::move(body));
  return 0;
}

bool TestThreads::park_one_more(std::size_t wanted) {
  if (parked_.size() + ordered_ >= wanted) return false;
  auto parked = park_one();
  if (std::holds_alternative<int>(parked)) return false;
  parked_.push_back(std::move(std::get<rt::ParkedThread>(parked)));
  return true;
}

int TestThreads::ready_one() {
  if (!parked_.empty()) return 0;
  auto parked = park_one();
  if (const int* error = std::get_if<int>(&parked)) return *error;
  parked_.push_back(std::move(std::get<rt::ParkedThread>(parked)));
  return 0;
}

SuccessorOrder TestThreads::order_successor(std::size_t wanted) {
  // The test about to start takes one of the parked threads.
  const std::size_t left_parked = parked_.empty() ? 0 : parked_.size() - 1;
  if (refused_ || left_parked + ordered_ >= wanted) return nullptr;
  std::optional<rt::ThreadStack> stack;
  if (!spare_stacks_.empty()) {
    stack.emplace(std::move(spare_stacks_.back()));
    spare_stacks_.pop_back();
  }
  ++ordered_;
  return SuccessorOrder(new ParkedSuccessor(std::move(stack), stack_size_));
}

bool TestThreads::collect(SuccessorOrder successor) {
  --ordered_;
  ParkedSuccessor* const given = successor.release();
  std::optional<std::variant<rt::ParkedThread, int>> parked = given->take();
  // The test's thread has yet to park it, and deletes it then.
  if (!parked) return false;
  delete given;
  if (std::holds_alternative<int>(*parked)) {
    refused_ = true;
    return true;
  }
  parked_.push_back(std::move(std::get<rt::ParkedThread>(*parked)));
  return false;
}

void TestThreads::cancel(SuccessorOrder successor) {
  --ordered_;
  // No thread has it: nothing parks it later.
  delete successor.release();
}

void TestThreads::release_parked() {
  // Called once the system refused a thread: none is parked from now on.
  refused_ = true;
  for (rt::ParkedThread& thread : parked_) thread.release();
  for (rt::ParkedThread& thread : parked_) spare_stacks_.push_back(thread.join());
  parked_.clear();
  // Their stacks too: a thread of a test's own may need the address space.
  spare_stacks_.clear();
}

void TestThreads::join_ended() {
  for (auto thread = started_.begin(); thread != started_.end();) {
    if (std::optional<rt::ThreadStack> stack = thread->try_join()) {
      keep_spare(std::move(*stack));
      thread = started_.erase(thread);
    } else {
      ++thread;
    }
  }
}

void TestThreads::join_all() {
  for (rt::ParkedThread& thread : started_) keep_spare(thread.join());
  started_.clear();
}

void TestThreads::keep_spare(rt::ThreadStack stack) {
  // Once the system has refused a thread, the address space goes back to
  // it: the tests' own threads may need it more than the next test's.
  if (!refused_) spare_stacks_.push_back(std::move(stack));
}

std::variant<rt::ParkedThread, int> TestThreads::park_one() {
  std::optional<rt::ThreadStack> stack;
  if (!spare_stacks_.empty()) {
    stack.emplace(std::move(spare_stacks_.back()));
    spare_stacks_.pop_back();
  }
  auto parked = park_on(std::move(stack), stack_size_);
  refused_ = refused_ || std::holds_alternative<int>(parked);
  return parked;
}

}  // namespace vesk::test_runner
