// Parked threads in the order they were started, started threads until they
// are joined, and the stacks of joined threads for the next ones.
#include "test_runner/run/test_threads.hpp"

#include <optional>
#include <utility>

namespace vesk::test_runner {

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
  if (parked_.size() >= wanted) return false;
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
  if (spare_stacks_.empty()) {
    auto mapped = rt::ThreadStack::map(stack_size_);
    if (const int* error = std::get_if<int>(&mapped)) {
      refused_ = true;
      return *error;
    }
    spare_stacks_.push_back(std::move(std::get<rt::ThreadStack>(mapped)));
  }
  rt::ThreadStack stack = std::move(spare_stacks_.back());
  spare_stacks_.pop_back();
  auto parked = rt::ParkedThread::park(std::move(stack));
  refused_ = refused_ || std::holds_alternative<int>(parked);
  return parked;
}

}  // namespace vesk::test_runner
