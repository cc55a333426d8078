// The tests running now, as failures on threads that no test started need to
// know them: while exactly one test runs, such a failure is that test's;
// otherwise it belongs to none, goes to standard error, and fails the run.
//
// Process-wide by nature: the runner's test threads register, any thread reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string_view>

#include "rt/failures/test_record.hpp"
#include "rt/output/capture.hpp"

namespace vesk::rt {

/// What a failure needs of a running test: its record and its output buffer
/// (null when not captured).
struct RunningTestHandles {
  TestRecordHandle record;
  CaptureHandle capture;
  std::uint64_t test = 0;  ///< the runner's token for the test
};

/// While it lives, the test of `record` counts as running.
class RunningTestEntry {
 public:
  RunningTestEntry(TestRecordHandle record, CaptureHandle capture, std::uint64_t test);
  ~RunningTestEntry();
  RunningTestEntry(const RunningTestEntry&) = delete;
  RunningTestEntry& operator=(const RunningTestEntry&) = delete;

 private:
  std::list<RunningTestHandles>::iterator position_;
};

/// The test that runs alone, if exactly one runs.
std::optional<RunningTestHandles> sole_running_test();

/// How many tests run now.
std::size_t running_test_count();

/// The running test whose token is `test`, if it runs.
std::optional<RunningTestHandles> running_test(std::uint64_t test);

/// Appends `bytes` to the captured output of the test that runs alone; false
/// when none or several run, or its output is not captured.
bool append_to_sole_running_test(std::string_view bytes);

/// A failure that belonged to no test: the run fails for it.
void note_stray_failure();
bool stray_failure_noted();

}  // namespace vesk::rt
