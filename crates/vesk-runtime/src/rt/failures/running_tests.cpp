// The list of running tests, under one lock: a test registers at its start
// and leaves at its end, and a stray failure reads it.
#include "rt/failures/running_tests.hpp"

#include <atomic>
#include <mutex>
#include <utility>

#include "rt/threads/happens_before.hpp"

namespace vesk::rt {
namespace {

struct RunningTests {
  std::mutex mutex;
  std::list<RunningTestHandles> tests;
};

RunningTests& running_tests() {
  // Never destroyed: a thread may fail while the process ends.
  static const MadeForAll<RunningTests> tests;
  return tests.get();
}

std::atomic<bool> stray_failure{false};

}  // namespace

RunningTestEntry::RunningTestEntry(TestRecordHandle record, CaptureHandle capture,
                                   std::uint64_t test) {
  RunningTests& running = running_tests();
  const std::lock_guard lock(running.mutex);
  position_ = running.tests.insert(running.tests.end(),
                                   RunningTestHandles{std::move(record), std::move(capture), test});
}

RunningTestEntry::~RunningTestEntry() {
  RunningTests& running = running_tests();
  const std::lock_guard lock(running.mutex);
  running.tests.erase(position_);
}

std::optional<RunningTestHandles> sole_running_test() {
  RunningTests& running = running_tests();
  const std::lock_guard lock(running.mutex);
  if (running.tests.size() != 1) return std::nullopt;
  return running.tests.front();
}

std::size_t running_test_count() {
  RunningTests& running = running_tests();
  const std::lock_guard lock(running.mutex);
  return running.tests.size();
}

std::optional<RunningTestHandles> running_test(std::uint64_t test) {
  RunningTests& running = running_tests();
  const std::lock_guard lock(running.mutex);
  for (const RunningTestHandles& handles : running.tests) {
    if (handles.test == test) return handles;
  }
  return std::nullopt;
}

bool append_to_sole_running_test(std::string_view bytes) {
  const std::optional<RunningTestHandles> sole = sole_running_test();
  // A test captured at the descriptors takes the piece through them, in
  // order with its own.
  return sole && sole->capture && !sole->capture->at_descriptors() && sole->capture->append(bytes);
}

void note_stray_failure() {
  stray_failure.store(true);
}

bool stray_failure_noted() {
  return stray_failure.load();
}

}  // namespace vesk::rt
