// One test on the calling thread: only the body itself is timed.
#include "test_runner/run/test_executor.hpp"

#include <chrono>
#include <string_view>

#include "rt/capture.hpp"
#include "rt/crash_report.hpp"
#include "rt/panic.hpp"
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

}  // namespace

void execute_test(const TestEntry& entry, const ExecutionSettings& settings,
                  const std::function<void(CompletedTest)>& deliver, std::size_t position) {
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
    if (buffer) result.captured_output = buffer->take();
    deliver(std::move(result));
  });
  std::optional<rt::PanicPayload> failure = rt::catch_unwind([&] { status = entry.body(); });
  thread_exited.dismiss();
  if (measure) exec_time = Clock::now() - start;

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
