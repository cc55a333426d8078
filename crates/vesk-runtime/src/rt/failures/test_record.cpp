// Per-thread test records and the skip that leaves a test body.
#include "rt/failures/test_record.hpp"

#include <utility>

#include "rt/failures/panic.hpp"

namespace vesk::rt {
namespace {

// Each thread's slot shares ownership of a record, so several threads can report into one, and the
// record's mutex guards its fields. Failures and skip requests each keep the first text given.
thread_local TestRecordHandle current_record;

}  // namespace

bool TestRecord::mark_failed(std::string_view message) {
  const std::lock_guard lock(mutex_);
  if (ended_) return false;
  if (!first_failure_) first_failure_.emplace(message);
  return true;
}

void TestRecord::end() {
  const std::lock_guard lock(mutex_);
  ended_ = true;
}

bool TestRecord::running() const {
  const std::lock_guard lock(mutex_);
  return !ended_;
}

bool TestRecord::failed() const {
  const std::lock_guard lock(mutex_);
  return first_failure_.has_value();
}

std::optional<std::string> TestRecord::first_failure() const {
  const std::lock_guard lock(mutex_);
  return first_failure_;
}

void TestRecord::mark_fatal() {
  const std::lock_guard lock(mutex_);
  fatal_ = true;
}

bool TestRecord::failed_fatally() const {
  const std::lock_guard lock(mutex_);
  return fatal_;
}

void TestRecord::request_skip(std::string_view reason) {
  const std::lock_guard lock(mutex_);
  if (!skip_reason_) skip_reason_.emplace(reason);
}

std::optional<std::string> TestRecord::skip_reason() const {
  const std::lock_guard lock(mutex_);
  return skip_reason_;
}

void TestRecord::note_refused_beside_others() {
  const std::lock_guard lock(mutex_);
  if (!ended_) refused_beside_others_ = true;
}

bool TestRecord::refused_beside_others() const {
  const std::lock_guard lock(mutex_);
  return refused_beside_others_;
}

void TestRecord::add_thread(pthread_t thread) {
  const std::lock_guard lock(mutex_);
  threads_.push_back(thread);
}

void TestRecord::remove_thread(pthread_t thread) {
  const std::lock_guard lock(mutex_);
  // Erases every entry equal to `thread`; an absent one changes nothing.
  std::erase(threads_, thread);
}

std::vector<pthread_t> TestRecord::threads() const {
  const std::lock_guard lock(mutex_);
  return threads_;
}

TestRecordHandle set_thread_test_record(TestRecordHandle record) {
  return std::exchange(current_record, std::move(record));
}

const TestRecordHandle& thread_test_record() {
  // This refers to the slot itself, so a reference held across `set_thread_test_record` shows the
  // new record.
  return current_record;
}

void skip_current_test(std::string_view reason, std::string_view file, unsigned line,
                       unsigned column) {
  if (!current_record || !current_record->running()) {
    std::string message = "a test can only be skipped while it runs: ";
    message.append(reason);
    panic_at(message, file, line, column);
  }
  current_record->request_skip(reason);
  throw SkipUnwind{};
}

}  // namespace vesk::rt
