// One test on the calling thread: only the body itself is timed.
#include "test_runner/run/test_executor.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "rt/crash/crash_report.hpp"
#include "rt/failures/panic.hpp"
#include "rt/failures/running_tests.hpp"
#include "rt/failures/test_record.hpp"
#include "rt/output/capture.hpp"
#include "rt/section_tracker.hpp"
#include "rt/threads/forked_child.hpp"
#include "test_runner/report/timing.hpp"
#include "test_runner/run/outcome_rules.hpp"

namespace vesk::test_runner {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view thread_exit_message = "the test's thread exited without returning";

// Runs its action when the frame is left without a call to `dismiss`: also
// when the thread ends inside the frame and unwinds it.
template <typename Action>
class UnlessDismissed {
 public:
  explicit UnlessDismissed(Action action) : action_(std::move(action)) {}
  ~UnlessDismissed() {
    if (!dismissed_) action_();
  }
  UnlessDismissed(const UnlessDismissed&) = delete;
  UnlessDismissed& operator=(const UnlessDismissed&) = delete;
  void dismiss() { dismissed_ = true; }

 private:
  Action action_;
  bool dismissed_ = false;
};

// Where an exception that escapes the body is reported: the test's own
// position, or this frame's for a table entry that names none.
rt::FailurePlace escape_place(const TestEntry& entry, rt::SourceLocation here) {
  if (entry.source_file.empty()) return {here.file_name(), here.line(), here.column()};
  return {entry.source_file, entry.start_line, entry.start_column};
}

// Installs a section tracker for the calling thread while it lives, however
// the frame is left.
class ThreadSections {
 public:
  ThreadSections() : previous_(rt::set_thread_section_tracker(&tracker_)) {}
  ~ThreadSections() { rt::set_thread_section_tracker(previous_); }
  ThreadSections(const ThreadSections&) = delete;
  ThreadSections& operator=(const ThreadSections&) = delete;
  rt::SectionTracker& tracker() { return tracker_; }

 private:
  rt::SectionTracker tracker_;
  rt::SectionTracker* previous_;
};

// Runs the body once per innermost section (once when it has none). A failure
// ends only its own run; the first one decides the outcome, and every run's
// report is in the captured output in order. A skip ends the runs.
std::optional<rt::PanicPayload> run_every_section(const TestEntry& entry,
                                                  const rt::FailurePlace& escapes_at,
                                                  const rt::TestRecord& record) {
  ThreadSections sections;
  std::optional<rt::PanicPayload> first_failure;
  bool again = true;
  while (again) {
    sections.tracker().start_run();
    TestStatus status;
    std::optional<rt::PanicPayload> failure =
        rt::catch_unwind_at([&] { status = entry.run_body(); }, escapes_at);
    // A returned failure text counts exactly like a failure raised in the body.
    if (!failure && status) failure = rt::PanicPayload{std::move(*status), "text"};
    again = sections.tracker().end_run(failure.has_value()) && !record.skip_reason();
    if (failure && !first_failure) first_failure = std::move(failure);
  }
  return first_failure;
}

}  // namespace

void execute_test(const TestEntry& entry, const ExecutionSettings& settings,
                  const std::function<void(CompletedTest)>& deliver, std::size_t position) {
  if (settings.setup_runs_out_of_memory) throw std::bad_alloc();
  rt::CaptureHandle buffer;
  rt::CaptureHandle previous;
  if (settings.capture) {
    buffer = std::make_shared<rt::CaptureBuffer>();
    // Where no file can be made, the capture stays per thread.
    if (settings.at_descriptors) (void)buffer->capture_descriptors();
    previous = rt::set_thread_capture(buffer);
  }
  // On this thread's stack: a fatal signal in the body names the test, and
  // a crash continuation finds its output.
  const rt::CrashWatch watch(entry.name, position, buffer.get());
  // Failures of assertions and checks, on this thread or the ones the test
  // starts, mark this record whether or not their unwinding is caught.
  const auto record = std::make_shared<rt::TestRecord>();
  rt::TestRecordHandle previous_record = rt::set_thread_test_record(record);
  // A thread that no test started fails this test while it runs alone.
  const rt::RunningTestEntry running(record, buffer, position);

  std::optional<Duration> exec_time;
  const bool measure = settings.timing || settings.measure_time;
  const auto start = measure ? Clock::now() : Clock::time_point{};

  // A body that ends its thread (pthread_exit, cancellation) never comes
  // back here; its result is delivered as the thread unwinds.
  UnlessDismissed thread_exited([&] {
    CompletedTest result{
        entry,
        Outcome{OutcomeKind::failed_with_message, std::string(thread_exit_message)},
        std::nullopt,
        {}};
    if (measure) result.measured_time = Clock::now() - start;
    if (settings.timing) result.exec_time = result.measured_time;
    record->end();
    if (buffer) {
      buffer->release_descriptors();
      result.captured_output = buffer->close();
    }
    deliver(std::move(result));
  });
  std::optional<rt::PanicPayload> failure;
  try {
    failure = run_every_section(entry, escape_place(entry, rt::SourceLocation::current()), *record);
  } catch (...) {
    // The body's own exceptions are its failures; this is the runner's own
    // (out of memory while it tracks sections), and the caller answers it.
    // The thread's end (no C++ exception object) is answered here, as it
    // unwinds.
    if (std::current_exception()) thread_exited.dismiss();
    throw;
  }
  // A process the body forked, back from it: it is no runner.
  if (rt::in_forked_child()) rt::end_forked_child(failure.has_value() || record->failed());
  thread_exited.dismiss();
  if (measure) exec_time = Clock::now() - start;
  // What the C streams still hold is the test's: into its capture, or out
  // before its result is reported.
  if (buffer) {
    buffer->release_descriptors();
  } else {
    std::fflush(stdout);
    std::fflush(stderr);
  }

  rt::set_thread_test_record(std::move(previous_record));
  if (settings.capture) rt::set_thread_capture(std::move(previous));
  // The test has ended: a thread of it that still runs is one outside any
  // test from now on, and what it does is not this test's.
  record->end();
  // Sealed, not copied yet: a passing test's output is copied only when a
  // report will show it.
  std::string captured_output = buffer ? buffer->seal() : std::string();
  // The first failure an assertion or check recorded, in any run, is the
  // test's failure, whatever happened to its unwinding.
  if (std::optional<std::string> first = record->first_failure()) {
    failure = rt::PanicPayload{std::move(*first), "text"};
  }

  // A skip makes the test ignored, as if it had been declared so, unless it
  // failed before skipping.
  if (std::optional<std::string> reason = record->skip_reason(); reason && !failure) {
    if (buffer) buffer->discard();
    CompletedTest skipped = ignored_result(entry);
    skipped.skip_reason = std::move(*reason);
    deliver(std::move(skipped));
    return;
  }

  CompletedTest result{entry, decide_outcome(entry, failure), std::nullopt, {}};
  result.measured_time = exec_time;
  if (failure) result.failure_message = failure->message;
  if (!settings.timing) exec_time.reset();
  result.exec_time = exec_time;
  if (settings.timing && exec_time) {
    result.outcome =
        judge_time(std::move(result.outcome), *exec_time, *settings.timing, entry.kind);
  }
  if (buffer) {
    if (result.outcome.kind == OutcomeKind::passed && !settings.keep_passing_output) {
      buffer->discard();
    } else {
      captured_output.append(buffer->take());
      result.captured_output = std::move(captured_output);
    }
  }
  result.refused_beside_others = record->refused_beside_others();
  deliver(std::move(result));
}

CompletedTest execute_test(const TestEntry& entry, const ExecutionSettings& settings,
                           std::size_t position) {
  std::optional<CompletedTest> result;
  execute_test(
      entry, settings, [&result](CompletedTest done) { result = std::move(done); }, position);
  return std::move(*result);
}

CompletedTest ignored_result(const TestEntry& entry) {
  return CompletedTest{entry, Outcome{OutcomeKind::ignored, {}}, std::nullopt, {}};
}

}  // namespace vesk::test_runner
