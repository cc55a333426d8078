// One test at a time, or up to N at once with results reported as they arrive.
// Only this (main) thread writes; test threads send their results through a
// queue shared with them, so a thread still running after fail-fast is safe.
// The threads of the next tests are started before they are due (see
// TestThreads): with one test at a time by this thread while the test runs,
// with several by each test's own thread before its body runs, so that
// between one result and the next test's start this thread only writes.
#include "test_runner/run/run_loop.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rt/crash/crash_continuation.hpp"
#include "rt/crash/crash_report.hpp"
#include "rt/failures/panic.hpp"
#include "rt/failures/running_tests.hpp"
#include "rt/output/capture.hpp"
#include "rt/output/capture_file.hpp"
#include "rt/output/print.hpp"
#include "rt/output/standard_descriptors.hpp"
#include "rt/threads/refused_threads.hpp"
#include "rt/threads/signal_routing.hpp"
#include "rt/threads/thread_snapshot.hpp"
#include "test_runner/run/result_queue.hpp"
#include "test_runner/run/running_test.hpp"
#include "test_runner/run/stop_signals.hpp"
#include "test_runner/run/test_threads.hpp"
#include "test_runner/run/time_limit_note.hpp"

namespace vesk::test_runner {
namespace {

using Clock = std::chrono::steady_clock;

// The result of a test whose set-up or result the runner could not make (an
// exception of its own is in flight): it failed, and says why when there is
// memory left for the words.
CompletedTest setup_failed(const TestEntry& entry) noexcept {
  CompletedTest result{entry, Outcome{OutcomeKind::failed, {}}, std::nullopt, {}};
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      result.outcome.message =
          "the runner ran out of memory for this test: the process's limit of address space "
          "(ulimit -v) was reached, or the system has no memory left";
    } catch (const std::exception& error) {
      result.outcome.message = std::string("the runner could not run this test: ") + error.what();
    } catch (...) {
      result.outcome.message = "the runner could not run this test";
    }
    result.outcome.kind = OutcomeKind::failed_with_message;
  } catch (...) {
    // No room for the words: the outcome alone says it failed.
  }
  return result;
}

// The runs the loop starts: each selected test once, or the runs a rerun
// plan makes of them.
class Runs {
 public:
  Runs(std::span<const TestEntry> tests, RerunPlan* plan) : tests_(tests), plan_(plan) {}
  std::size_t size() const { return plan_ ? plan_->size() : tests_.size(); }
  const TestEntry& operator[](std::size_t run) const {
    return plan_ ? plan_->entry(run) : tests_[run];
  }

 private:
  std::span<const TestEntry> tests_;
  RerunPlan* plan_;
};

class RunLoop {
 public:
  RunLoop(const RunLoopConfig& config, const RunLoopSinks& sinks, RunState& state)
      : config_(config),
        sinks_(sinks),
        state_(state),
        queue_(std::make_shared<ResultQueue>()),
        at_once_(config.threads),
        threads_(config.stack_size),
        plan_(config.reruns) {
    if (config_.watch_stop_signals) wake_on_stop_signal(queue_.get());
    // The threads the loop holds go as soon as a test's thread is refused.
    rt::on_test_thread_refusal([](void* queue) { static_cast<ResultQueue*>(queue)->nudge(); },
                               queue_.get());
  }
  ~RunLoop() {
    rt::on_test_thread_refusal(nullptr, nullptr);
    if (config_.watch_stop_signals) wake_on_stop_signal(nullptr);
  }
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  RunLoopEnd run(const Runs& tests) {
    if (config_.run_tests) {
      for (std::size_t id = 0; id < tests.size(); ++id) {
        // The progress first: a run carried on after a crash skips the
        // entries reported before without reading them.
        if (progress(id) != TestProgress::reported && !tests[id].ignore) ++unstarted_;
      }
    }
    // With one thread, what is written waits for the next test's start (see
    // `announce`): one write then carries a result's line and the next
    // start's piece, and nothing is held while a test runs. With several,
    // tests run while this thread reports, and one may crash at any moment:
    // a restarted run does not show again what its journal says was
    // reported, so each piece goes out at once.
    if (config_.threads <= 1) sinks_.out->hold();
    // One test at a time: descriptors 1 and 2 stay on the capture file from
    // one test to the next rather than move there and back for each.
    const bool capture_file_kept = config_.threads <= 1 && config_.execution.capture;
    if (capture_file_kept) rt::keep_capture_file_between_tests(true);
    RunLoopEnd end = config_.threads <= 1 ? run_serially(tests) : run_concurrently(tests);
    sinks_.out->release();
    if (capture_file_kept) rt::end_capture_file_run();
    if (end == RunLoopEnd::finished && io_failed()) end = RunLoopEnd::io_error;
    // A thread left behind at its time limit would never be joined.
    if (end == RunLoopEnd::finished && !abandoned_) threads_.join_all();
    return end;
  }

 private:
  RunLoopEnd run_serially(const Runs& tests) {
    for (std::size_t id = 0; id < tests.size(); ++id) {
      if (progress(id) == TestProgress::reported) continue;
      if (std::optional<RunLoopEnd> end = stop_or_deadline()) {
        return *end == RunLoopEnd::stopped ? stop_running_tests() : *end;
      }
      // A failed run's retry runs at once (see RerunPlan).
      do {
        if (!announce(id, tests[id])) return RunLoopEnd::io_error;
        std::optional<CompletedTest> result = start(id, tests[id]);
        if (!result) {
          prepare_threads();
          // `announce` wrote everything before the test started.
          result = wait_for_result(id);
          if (!result) return stop_running_tests();
        }
        if (std::optional<RunLoopEnd> end = report(id, *result)) return *end;
      } while (std::exchange(run_again_, false));
    }
    return RunLoopEnd::finished;
  }

  RunLoopEnd run_concurrently(const Runs& tests) {
    std::size_t next = 0;
    while (next < tests.size() || !running_.empty() || !set_aside_.empty()) {
      while (running_.size() < at_once_ && (next < tests.size() || !set_aside_.empty())) {
        if (std::optional<RunLoopEnd> end = stop_or_deadline()) {
          if (*end == RunLoopEnd::stopped) return stop_running_tests();
          // Past the run's deadline no test starts; the running ones end,
          // and a test set aside to run again keeps its first result.
          next = tests.size();
          if (std::optional<RunLoopEnd> reported = report_set_aside()) return *reported;
          break;
        }
        if (!set_aside_.empty()) {
          // It starts once the others have ended, and none starts beside it.
          if (!running_.empty()) break;
          const std::size_t id = set_aside_.front().first;
          set_aside_.pop_front();
          if (std::optional<CompletedTest> result = start(id, tests[id], true)) {
            if (std::optional<RunLoopEnd> end = report(id, *result)) return *end;
          }
          continue;
        }
        const std::size_t id = next;
        // A test that needs the process to itself starts once the others
        // have ended, and none starts beside it.
        if (exclusive_running() || (runs_exclusively(id, tests[id]) && !running_.empty())) {
          break;
        }
        if (progress(id) != TestProgress::reported && !running_.empty() &&
            !thread_ready_for(tests[id])) {
          break;
        }
        ++next;
        if (progress(id) == TestProgress::reported) continue;
        if (!announce(id, tests[id])) return RunLoopEnd::io_error;
        if (std::optional<CompletedTest> result = start(id, tests[id])) {
          if (std::optional<RunLoopEnd> end = report(id, *result)) return *end;
        }
      }
      if (running_.empty()) continue;

      prepare_threads();
      std::optional<ResultMessage> message = queue_->pop_until(earliest_deadline());
      if (!message) {
        if (stop_signal_received() != 0) return stop_running_tests();
        if (std::optional<RunLoopEnd> end = notify_long_running()) return *end;
        if (std::optional<RunLoopEnd> end = end_tests_past_their_limit()) return *end;
        continue;
      }
      // A test ended for its time limit may still finish on its own later.
      if (!finish_running(message->id)) continue;
      if (set_aside(*message)) continue;
      if (std::optional<RunLoopEnd> end = report(message->id, message->result)) return *end;
    }
    return RunLoopEnd::finished;
  }

  bool runs_exclusively(std::size_t id, const TestEntry& entry) const {
    return entry.exclusive && !entry.ignore && config_.run_tests &&
           progress(id) != TestProgress::reported;
  }

  bool exclusive_running() const {
    return std::any_of(running_.begin(), running_.end(), [](const auto& running) {
      return running.second.entry.exclusive || running.second.alone;
    });
  }

  // A test that failed after the system refused it a thread for want of the
  // room the tests beside it held is set aside, once, to run again alone, as
  // it would in a program that runs one test at a time.
  bool set_aside(ResultMessage& message) {
    if (!message.result.refused_beside_others || !message.result.outcome.counts_as_failure() ||
        !ever_set_aside_.insert(message.id).second) {
      return false;
    }
    after_refusal();
    ++unstarted_;
    set_aside_.emplace_back(message.id, std::move(message.result));
    return true;
  }

  // The tests set aside that will not run again: their first results.
  std::optional<RunLoopEnd> report_set_aside() {
    while (!set_aside_.empty()) {
      auto [id, result] = std::move(set_aside_.front());
      set_aside_.pop_front();
      --unstarted_;
      if (std::optional<RunLoopEnd> end = report(id, result)) return end;
    }
    return std::nullopt;
  }

  // Capture at the descriptors wherever the test runs with no other beside it.
  ExecutionSettings settings_for(const TestEntry& entry) const {
    ExecutionSettings settings = config_.execution;
    settings.at_descriptors = settings.capture && (config_.threads <= 1 || entry.exclusive);
    settings.setup_runs_out_of_memory = setup_fails_for_ && *setup_fails_for_ == entry.name;
    return settings;
  }

  TestProgress progress(std::size_t id) const {
    if (plan_) {
      if (plan_->done_before(id)) return TestProgress::reported;
      id = plan_->position(id);
    }
    return config_.earlier != nullptr ? (*config_.earlier)[id] : TestProgress::pending;
  }

  // The test's place in the run order, which the journal and the report know.
  std::size_t position_of(std::size_t id) const { return plan_ ? plan_->position(id) : id; }
  // What the run's thread is known by: no two runs at once share it.
  std::size_t thread_id(std::size_t id) const { return plan_ ? plan_->thread_id(id) : id; }

  // The test start, unless it was reported before a crash restarted the run.
  // Everything written so far goes out before the test runs: its own output
  // (uncaptured) and a crash report come after it.
  // A test that runs more than once is announced at its first start only.
  bool announce(std::size_t id, const TestEntry& entry) {
    const JournalStep step(sinks_.journal);
    const bool first_run = plan_ == nullptr || plan_->starting(id);
    if (!first_run) {
      // How many runs it had tells a crashed run's retries where they stand.
      if (sinks_.journal && plan_->journals_every_start()) {
        sinks_.journal->started(position_of(id), monotonic_ns(Clock::now()));
      }
    } else if (progress(id) != TestProgress::announced && progress(id) != TestProgress::noticed) {
      if (sinks_.journal) sinks_.journal->started(position_of(id), monotonic_ns(Clock::now()));
      sinks_.formatter->test_start(entry);
    }
    sinks_.out->flush();
    return !io_failed();
  }

  // Work for the time the running tests leave this thread idle: threads that
  // sent their result are joined if they have ended (nothing a thread does
  // after sending its result can change what was reported), and threads for
  // the next tests start, one per test that could start next and has no
  // thread parked or ordered from a test's thread. With one thread nothing
  // else can happen meanwhile. With several, a result that arrived comes
  // first.
  void prepare_threads() {
    threads_.join_ended();
    if (tests_threads_refused()) after_refusal();
    if (threads_.refused()) return;
    const std::size_t wanted = std::min(unstarted_, at_once_);
    while ((config_.threads <= 1 || queue_->empty()) && threads_.park_one_more(wanted)) {
    }
    if (threads_.refused()) after_refusal();
  }

  // Test `id` is no longer running. Answers whether it was.
  bool finish_running(std::size_t id) {
    const auto found = running_.find(id);
    if (found == running_.end()) return false;
    collect_successor(found->second);
    running_.erase(found);
    return true;
  }

  // The thread a test's thread parked for a later test joins the parked ones.
  void collect_successor(RunningTest& running) {
    if (running.successor && threads_.collect(std::move(running.successor))) after_refusal();
  }

  // Whether a test that needs a thread can have one now. When the system
  // refuses it, the test waits for a running one to end.
  bool thread_ready_for(const TestEntry& entry) {
    if (entry.ignore || !config_.run_tests) return true;
    if (tests_threads_refused()) {
      after_refusal();
      if (running_.size() >= at_once_) return false;
    }
    // Any other refusal is answered where the test starts.
    if (threads_.ready_one() != EAGAIN) return true;
    after_refusal();
    return false;
  }

  // Whether the system refused a thread that a test started since the last
  // look: the tests running beside it held the room it needed.
  bool tests_threads_refused() {
    const std::uint64_t refusals = rt::test_thread_refusals();
    return std::exchange(seen_refusals_, refusals) != refusals;
  }

  // The system refused a thread of the runner's, or of a test's: from now on fewer tests
  // run at once (no more than run now, one at least) and no thread waits
  // parked, so what the system has left goes to the tests' own threads.
  void after_refusal() {
    threads_.release_parked();
    at_once_ = std::max<std::size_t>(1, std::min(at_once_, running_.size()));
  }

  // Starts a test; returns its result when it was decided without a thread
  // (ignored, or run here because the system had no thread to spare).
  std::optional<CompletedTest> start(std::size_t id, const TestEntry& entry, bool alone = false) {
    if (entry.ignore || !config_.run_tests) return ignored_result(entry);
    --unstarted_;

    // Several at once: the test's thread starts the thread for a later test
    // (before the test's signal mask, so that thread waits with the loop's),
    // and this thread only hands tests over.
    SuccessorOrder successor;
    if (config_.threads > 1) successor = threads_.order_successor(std::min(unstarted_, at_once_));
    // The result is sent however the thread ends, also when it exits in the
    // body, and in room made here: a thread short of memory still sends one.
    auto body = [entry, settings = settings_for(entry), queue = queue_, successor = successor.get(),
                 slot = ResultQueue::reserve(id), thread = thread_id(id)]() mutable {
      if (successor) successor->park();
      rt::use_test_signal_mask();
      try {
        execute_test(
            entry, settings, [&](CompletedTest result) { queue->push(slot, std::move(result)); },
            thread);
      } catch (...) {
        // The thread's end (no C++ exception object) passes; its result is
        // sent as it unwinds.
        if (!std::current_exception()) throw;
        if (slot.reserved()) queue->push(slot, setup_failed(entry));
      }
    };
    // One after another means the previous test's thread has ended entirely,
    // down to what the C library frees as a thread ends: its memory arena is
    // free again for the next test rather than left for a new one. It sent
    // its result before the report was written, so this rarely waits.
    if (config_.threads <= 1 && !abandoned_) threads_.join_all();
    if (const int error = threads_.start(std::string(entry.name), std::move(body))) {
      if (error != EAGAIN) {
        std::string message = "failed to spawn thread to run test: ";
        message.append(std::strerror(error));
        rt::panic(message);
      }
      // Nothing else runs, and the system has no thread for this test: it
      // runs here, taking the tests' signals while it does.
      if (successor) threads_.cancel(std::move(successor));
      threads_.release_parked();
      rt::use_test_signal_mask();
      std::optional<CompletedTest> result;
      try {
        result = execute_test(entry, settings_for(entry), thread_id(id));
      } catch (...) {
        if (!std::current_exception()) throw;
        result = setup_failed(entry);
      }
      rt::block_test_signals();
      return result;
    }
    RunningTest running =
        RunningTest::begun(entry, config_, Clock::now(), progress(id) == TestProgress::noticed);
    running.successor = std::move(successor);
    running.alone = alone;
    running_.emplace(id, std::move(running));
    return std::nullopt;
  }

  // A stop signal that came, or the run's deadline that passed, ends the
  // starting of tests.
  std::optional<RunLoopEnd> stop_or_deadline() const {
    if (stop_signal_received() != 0) return RunLoopEnd::stopped;
    if (config_.run_deadline && Clock::now() >= *config_.run_deadline) {
      return RunLoopEnd::failed_fast;
    }
    return std::nullopt;
  }

  // The run was stopped from outside: standard error names the tests still
  // running and shows where each stood, and each is reported failed.
  RunLoopEnd stop_running_tests() {
    // Results that came before are what those tests did.
    while (std::optional<ResultMessage> message = queue_->pop_until(Clock::now())) {
      if (!finish_running(message->id)) continue;
      if (plan_) {
        RerunPlan::Decision decision = plan_->ended(message->id, std::move(message->result));
        if (decision.next != RerunPlan::Next::report) continue;
        message->result = std::move(decision.result);
      }
      const JournalStep step(sinks_.journal);
      report_result(sinks_, state_, position_of(message->id), message->result);
    }
    for (auto& [id, result] : set_aside_) {
      const JournalStep step(sinks_.journal);
      report_result(sinks_, state_, position_of(id), result);
    }
    set_aside_.clear();
    const int signal = stop_signal_received();
    const std::string interrupted = std::string("interrupted by ") + stop_signal_name(signal);
    std::string text = std::string("error: the run was stopped by ") + stop_signal_name(signal);
    if (running_.empty()) {
      text.append("\n");
    } else {
      static const bool snapshots = rt::prepare_thread_snapshots();
      text.append("; tests still running:");
      for (const auto& [id, running] : running_) text.append(" ").append(running.entry.name);
      text.append("\n");
      for (const auto& [id, running] : running_) {
        rt::RunningTestThread thread;
        if (!snapshots || !rt::find_running_test(thread_id(id), thread)) continue;
        text.append("test ").append(running.entry.name).append(":\n");
        text.append(where_threads_stand(thread_id(id), thread.thread));
      }
    }
    // Standard error may be the console nobody reads; a test may have taken
    // descriptor 2, so the runner's own copy of it.
    (void)write_to_console(rt::console_descriptor(rt::Stream::err), text);
    for (auto& [id, running] : running_) {
      CompletedTest result{
          running.entry, Outcome{OutcomeKind::failed_with_message, interrupted}, std::nullopt, {}};
      rt::RunningTestThread thread;
      if (rt::find_running_test(thread_id(id), thread) && thread.capture != nullptr) {
        result.captured_output = thread.capture->take_newest(rt::cut_short_output_limit);
      }
      if (plan_) {
        std::optional<CompletedTest> merged = plan_->cut_short(id, std::move(result));
        if (!merged) continue;
        result = std::move(*merged);
      }
      const JournalStep step(sinks_.journal);
      report_result(sinks_, state_, position_of(id), result);
    }
    if (plan_) {
      // A failed run that waited for its retry fails its test.
      for (auto& [position, result] : plan_->take_waiting()) {
        const JournalStep step(sinks_.journal);
        report_result(sinks_, state_, position, result);
      }
    }
    running_.clear();
    abandoned_ = true;
    return RunLoopEnd::stopped;
  }

  Clock::time_point earliest_deadline() const {
    Clock::time_point earliest = Clock::time_point::max();
    for (const auto& [id, running] : running_)
      earliest = std::min(earliest, running.next_deadline());
    return earliest;
  }

  // The result of the one test running (one thread at a time), which is
  // ended when it passes its time limit.
  // Empty when a stop signal came first.
  std::optional<CompletedTest> wait_for_result(std::size_t id) {
    for (;;) {
      std::optional<ResultMessage> message = queue_->pop_until(earliest_deadline());
      if (!message) {
        if (stop_signal_received() != 0) return std::nullopt;
        // The test's thread was refused: the threads held for the next
        // tests go, so the room is the test's.
        if (tests_threads_refused()) after_refusal();
        if (std::optional<CompletedTest> ended = end_past_its_limit(id)) return ended;
        continue;
      }
      // What a test ended for its time limit sends later is not its result.
      if (message->id != id) continue;
      running_.erase(id);
      return std::move(message->result);
    }
  }

  // Each running test past its time limit is ended; with one ended here, the
  // run may have to end too (an I/O error, fail-fast).
  std::optional<RunLoopEnd> end_tests_past_their_limit() {
    std::vector<std::size_t> past;
    const Clock::time_point now = Clock::now();
    for (const auto& [id, running] : running_) {
      if (running.time_limit_at && *running.time_limit_at <= now) past.push_back(id);
    }
    for (const std::size_t id : past) {
      if (std::optional<CompletedTest> ended = end_past_its_limit(id)) {
        if (std::optional<RunLoopEnd> end = report(id, *ended)) return end;
      }
    }
    return std::nullopt;
  }

  // Ends test `id` if it passed its time limit: its output gets the limit
  // and where its thread stood, and the run goes on as after a crash of it.
  // Where a crash would end the process, the test's result is given here
  // and its thread is left behind.
  std::optional<CompletedTest> end_past_its_limit(std::size_t id) {
    auto found = running_.find(id);
    if (found == running_.end() || !found->second.time_limit_at ||
        *found->second.time_limit_at > Clock::now()) {
      return std::nullopt;
    }
    RunningTest running = std::move(found->second);
    running_.erase(found);
    collect_successor(running);
    rt::RunningTestThread thread;
    std::string note;
    rt::CaptureBuffer* capture = nullptr;
    if (rt::find_running_test(thread_id(id), thread)) {
      static const bool snapshots = rt::prepare_thread_snapshots();
      capture = thread.capture;
      note = time_limit_note(
          running.time_limit,
          snapshots ? where_threads_stand(thread_id(id), thread.thread) : std::string());
      if (capture != nullptr) {
        capture->append(note);
      } else {
        (void)rt::write_all(rt::console_descriptor(rt::Stream::err), note);
      }
      // A stop signal that came meanwhile would be lost with this image.
      if (stop_signal_received() == 0 && rt::crash_continuation_armed() &&
          rt::claim_crash_continuation()) {
        rt::continue_after_crash(rt::time_limit_passed, thread_id(id), capture);
      }
    }
    abandoned_ = true;
    CompletedTest result{running.entry, Outcome{OutcomeKind::time_failed, {}}, std::nullopt, {}};
    if (capture != nullptr) {
      result.captured_output = capture->take_newest(rt::cut_short_output_limit);
    }
    return result;
  }

  // Each test that passed its deadline gets one notice; its deadline is dropped.
  std::optional<RunLoopEnd> notify_long_running() {
    const Clock::time_point now = Clock::now();
    for (auto& [id, running] : running_) {
      if (running.deadline && *running.deadline <= now) {
        running.deadline.reset();
        const JournalStep step(sinks_.journal);
        if (sinks_.journal) sinks_.journal->long_running(position_of(id));
        sinks_.formatter->long_running(running.entry);
        if (io_failed()) return RunLoopEnd::io_error;
      }
    }
    return std::nullopt;
  }

  std::optional<RunLoopEnd> report(std::size_t id, CompletedTest& result) {
    std::string note;
    if (plan_) {
      RerunPlan::Decision decision = plan_->ended(id, std::move(result));
      if (decision.held != nullptr && sinks_.journal) {
        // A crash before its next run ends still shows this one.
        const JournalStep step(sinks_.journal);
        sinks_.journal->failed_run(position_of(id), *decision.held);
      }
      if (decision.added_run) ++unstarted_;
      if (decision.next == RerunPlan::Next::again) {
        ++unstarted_;
        run_again_ = true;
      }
      if (decision.next != RerunPlan::Next::report) return std::nullopt;
      result = std::move(decision.result);
      note = std::move(decision.note);
    }
    {
      const JournalStep step(sinks_.journal);
      report_result(sinks_, state_, position_of(id), result);
    }
    if (!note.empty()) write_rerun_note(note);
    if (io_failed()) return RunLoopEnd::io_error;
    if (config_.fail_fast && result.outcome.counts_as_failure()) return RunLoopEnd::failed_fast;
    return std::nullopt;
  }

  // A note on standard error follows the result it is about.
  void write_rerun_note(const std::string& note) {
    sinks_.out->flush();
    (void)rt::write_all(rt::console_descriptor(rt::Stream::err), note);
  }

  bool io_failed() const { return sinks_.out->failed() || (sinks_.log && sinks_.log->failed()); }

  const RunLoopConfig& config_;
  const RunLoopSinks& sinks_;
  RunState& state_;
  std::shared_ptr<ResultQueue> queue_;
  /// The signals sent to the process go to the tests' threads while the
  /// loop runs; before the threads, so none of them is made without it.
  rt::SignalsToTests signals_to_tests_;
  std::map<std::size_t, RunningTest> running_;
  /// The test whose set-up runs out of memory: the project's own tests name
  /// it in this variable, which is no option of the runner's.
  const std::optional<std::string> setup_fails_for_ = [] {
    const char* name = std::getenv("VESK_INTERNAL_SETUP_FAILS_FOR");
    return name != nullptr ? std::optional<std::string>(name) : std::nullopt;
  }();
  /// A test's thread was left running past its time limit.
  bool abandoned_ = false;
  /// Tests still to be handed to a thread.
  std::size_t unstarted_ = 0;
  /// How many tests may run at once: the thread count, fewer once the
  /// system refused a thread.
  std::size_t at_once_;
  /// Tests set aside to run again alone, with their first results, and
  /// every test set aside so far.
  std::deque<std::pair<std::size_t, CompletedTest>> set_aside_;
  std::set<std::size_t> ever_set_aside_;
  /// The refusals of tests' threads the loop has answered.
  std::uint64_t seen_refusals_ = rt::test_thread_refusals();
  TestThreads threads_;
  RerunPlan* plan_;
  /// One thread: the run that just ended runs again at once.
  bool run_again_ = false;
};

}  // namespace

RunLoopEnd run_tests(std::span<const TestEntry> tests, const RunLoopConfig& config,
                     const RunLoopSinks& sinks, RunState& state) {
  return RunLoop(config, sinks, state).run(Runs(tests, config.reruns));
}

}  // namespace vesk::test_runner
