// One test on the calling thread: only the body itself is timed.
#include "test_runner/run/test_executor.hpp"

#include <chrono>

#include "rt/capture.hpp"
#include "rt/crash_report.hpp"
#include "rt/panic.hpp"
#include "test_runner/report/timing.hpp"
#include "test_runner/run/outcome_rules.hpp"

namespace vesk::test_runner {

CompletedTest execute_test(const TestEntry& entry, const ExecutionSettings& settings,
                           std::size_t position) {
  rt::CaptureHandle buffer;
  rt::CaptureHandle previous;
  if (settings.capture) {
    buffer = std::make_shared<rt::CaptureBuffer>();
    previous = rt::set_thread_capture(buffer);
  }
  // On this thread's stack: a fatal signal in the body names the test, and
  // a crash continuation finds its output.
  const rt::CrashWatch watch(entry.name, position, buffer.get());

  TestStatus status;
  std::optional<Duration> exec_time;
  const bool measure = settings.timing || settings.measure_time;
  const auto start =
      measure ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  std::optional<rt::PanicPayload> failure = rt::catch_unwind([&] { status = entry.body(); });
  if (measure) exec_time = std::chrono::steady_clock::now() - start;

  if (settings.capture) rt::set_thread_capture(std::move(previous));
  // A returned failure text counts exactly like a failure raised in the body.
  if (!failure && status) failure = rt::PanicPayload{std::move(*status), "text"};

  CompletedTest result{entry, decide_outcome(entry, failure), std::nullopt, {}};
  result.measured_time = exec_time;
  if (failure) result.failure_message = failure->message;
  if (!settings.timing) exec_time.reset();
  result.exec_time = exec_time;
  if (settings.timing && exec_time) {
    result.outcome =
        judge_time(std::move(result.outcome), *exec_time, *settings.timing, entry.kind);
  }
  if (buffer) result.captured_output = buffer->take();
  return result;
}

CompletedTest ignored_result(const TestEntry& entry) {
  return CompletedTest{entry, Outcome{OutcomeKind::ignored, {}}, std::nullopt, {}};
}

}  // namespace vesk::test_runner
