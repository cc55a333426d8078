// What a thread started through the runtime takes over from the thread that
// starts it: the capture buffer (while capture inheritance is on), the test it
// works for in crash reports, and that test's record, so a failure on it fails
// the test.
#pragma once

#include <optional>

#include "rt/crash/crash_report.hpp"
#include "rt/failures/test_record.hpp"
#include "rt/output/capture.hpp"

namespace vesk::rt {

struct ThreadInheritance {
  CaptureHandle capture;
  CrashOwner crash_owner;
  TestRecordHandle test_record;

  /// What the calling thread hands on to a thread it starts.
  static ThreadInheritance of_calling_thread();
};

/// While it lives, the calling thread, newly started, holds what it took over.
class InheritedState {
 public:
  explicit InheritedState(ThreadInheritance inheritance);
  ~InheritedState();
  InheritedState(const InheritedState&) = delete;
  InheritedState& operator=(const InheritedState&) = delete;

 private:
  std::optional<InheritedCrashWatch> crash_watch_;
};

}  // namespace vesk::rt
