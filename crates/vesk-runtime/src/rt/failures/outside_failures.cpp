// The list of failures outside any test, under one lock.
#include "rt/failures/outside_failures.hpp"

#include <atomic>
#include <mutex>
#include <utility>

#include "rt/failures/running_tests.hpp"

namespace vesk::rt {
namespace {

struct OutsideFailures {
  std::mutex mutex;
  std::vector<OutsideFailure> kept;
  std::size_t left_out = 0;
};

OutsideFailures& outside() {
  // Never destroyed: a thread may fail while the process ends.
  static OutsideFailures& failures = *new OutsideFailures;
  return failures;
}

thread_local int outside_tests_depth = 0;
std::atomic<std::size_t> count{0};

}  // namespace

void keep_outside_failure(std::string message, std::string report) {
  note_stray_failure();
  OutsideFailures& failures = outside();
  const std::lock_guard lock(failures.mutex);
  if (failures.kept.size() < kept_outside_failures) {
    failures.kept.push_back({std::move(message), std::move(report)});
  } else {
    ++failures.left_out;
  }
  count.fetch_add(1, std::memory_order_release);
}

std::vector<OutsideFailure> outside_failures() {
  OutsideFailures& failures = outside();
  const std::lock_guard lock(failures.mutex);
  return failures.kept;
}

std::size_t outside_failures_left_out() {
  OutsideFailures& failures = outside();
  const std::lock_guard lock(failures.mutex);
  return failures.left_out;
}

std::size_t outside_failure_count() {
  return count.load(std::memory_order_acquire);
}

OutsideTestsScope::OutsideTestsScope() {
  ++outside_tests_depth;
}

OutsideTestsScope::~OutsideTestsScope() {
  --outside_tests_depth;
}

bool failing_outside_tests() {
  return outside_tests_depth > 0;
}

}  // namespace vesk::rt
