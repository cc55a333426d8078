// One run of the selected tests: the console and the report files, the
// journal a crash carries the run on with, the loop, and the documents' end.
#include "test_runner/run/test_run.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "rt/crash/crash_continuation.hpp"
#include "rt/crash/crash_report.hpp"
#include "rt/crash/watching_tool.hpp"
#include "rt/exit_reports.hpp"
#include "rt/failures/outside_failures.hpp"
#include "rt/failures/panic.hpp"
#include "rt/failures/running_tests.hpp"
#include "rt/output/capture.hpp"
#include "rt/output/print.hpp"
#include "rt/output/standard_descriptors.hpp"
#include "rt/output/standard_streams.hpp"
#include "rt/shared_resources.hpp"
#include "rt/threads/forked_child.hpp"
#include "rt/threads/thread_identity.hpp"
#include "test_runner/continuation/console_write_mark.hpp"
#include "test_runner/continuation/continuation.hpp"
#include "test_runner/continuation/journal_replay.hpp"
#include "test_runner/model/outside_failures.hpp"
#include "test_runner/options/ci_settings.hpp"
#include "test_runner/options/environment.hpp"
#include "test_runner/options/thread_count.hpp"
#include "test_runner/options/unsigned_parse.hpp"
#include "test_runner/report/formats/format_factory.hpp"
#include "test_runner/report/log_file.hpp"
#include "test_runner/report/marker_files.hpp"
#include "test_runner/report/report_files.hpp"
#include "test_runner/reruns/rerun_plan.hpp"
#include "test_runner/run/console_sink.hpp"
#include "test_runner/run/run_loop.hpp"
#include "test_runner/run/selection.hpp"
#include "test_runner/run/shuffle.hpp"
#include "test_runner/run/stop_signals.hpp"

namespace vesk::test_runner {
namespace {

using Clock = std::chrono::steady_clock;

// The stack size of test threads, when the variable holds a number; else
// the runtime's default.
std::size_t stack_size_from(const Environment& environment) {
  if (!environment.min_stack) return 0;
  const auto parsed = parse_unsigned(*environment.min_stack, SIZE_MAX);
  const std::uint64_t* bytes = std::get_if<std::uint64_t>(&parsed);
  return bytes != nullptr ? static_cast<std::size_t>(*bytes) : 0;
}

// The marker files a CI engine watches, made before any test runs. Answers
// 0 or the errno of the first that cannot be made.
int create_marker_files(const CiSettings& ci) {
  if (ci.shard_status_file) {
    if (const int error = touch_file(*ci.shard_status_file)) return error;
  }
  if (ci.premature_exit_file) return create_premature_exit_file(*ci.premature_exit_file);
  return 0;
}

// The failures outside any test so far, as the documents show them.
std::optional<CompletedTest> outside_failures_now() {
  OutsideFailures failures;
  for (rt::OutsideFailure& failure : rt::outside_failures()) {
    failures.kept.push_back({std::move(failure.message), std::move(failure.report)});
  }
  failures.left_out = rt::outside_failures_left_out();
  return outside_failures_result(failures);
}

// While it lives, a failure that ends the process on the main thread (an
// assertion in a shared resource's destructor) first ends the run's
// documents, which then show it; other threads' failures go on to the hook
// that was set before.
class DocumentsEndBeforeExit {
 public:
  explicit DocumentsEndBeforeExit(std::function<void()> end_documents) {
    end_documents_ = std::move(end_documents);
    previous_ = rt::set_uncaught_failure_hook(&before_exit);
  }
  ~DocumentsEndBeforeExit() {
    rt::set_uncaught_failure_hook(previous_);
    end_documents_ = nullptr;
  }
  DocumentsEndBeforeExit(const DocumentsEndBeforeExit&) = delete;
  DocumentsEndBeforeExit& operator=(const DocumentsEndBeforeExit&) = delete;

 private:
  static void before_exit() {
    if (rt::current_thread_id() == ::getpid() && end_documents_) {
      std::exchange(end_documents_, nullptr)();
    }
    if (previous_ != nullptr) previous_();
  }
  static inline std::function<void()> end_documents_;
  static inline rt::UncaughtFailureHook previous_ = nullptr;
};

// A crash restarted the run: the retried tests that had not ended go on
// from their failed runs the journal kept; the crashed test's start was
// reported, and the others' runs that the crash cut short run again.
void resume_reruns(RerunPlan& reruns, Replayed& earlier, std::size_t crashed) {
  std::map<std::size_t, std::vector<CompletedTest>> failed;
  for (auto& [position, run] : earlier.failed_runs) failed[position].push_back(std::move(run));
  earlier.failed_runs.clear();
  for (auto& [position, runs] : failed) {
    if (earlier.progress[position] == TestProgress::reported) continue;
    reruns.resume(position, std::move(runs), position == crashed);
  }
  if (failed.count(crashed) == 0) reruns.resume(crashed, {}, true);
}

}  // namespace

[[noreturn]] void exit_with_failure() {
  rt::write_exit_reports();
  remove_premature_exit_file();
  std::_Exit(101);
}

[[noreturn]] void fail_with_io_error(int error, std::string_view when) {
  std::string message = "error: io error when ";
  message.append(when).append(": ").append(describe_io_error(error)).append("\n");
  (void)rt::write_all(rt::console_descriptor(rt::Stream::err), message);
  exit_with_failure();
}

std::unique_ptr<LogFile> open_log_file(const RunOptions& options, bool continued) {
  if (!options.logfile) return nullptr;
  auto created = continued ? LogFile::reopen(*options.logfile) : LogFile::create(*options.logfile);
  if (int* error = std::get_if<int>(&created)) {
    // A FIFO nobody reads holds the run up as a redirection would, until a
    // stop signal ends it by that signal.
    if (*error == EINTR && stop_signal_received() != 0) end_by_signal(stop_signal_received());
    fail_with_io_error(*error);
  }
  return std::move(std::get<std::unique_ptr<LogFile>>(created));
}

bool run_selected_tests(std::span<const TestEntry> table, const RunOptions& options,
                        const Environment& environment, const CiSettings& ci,
                        const std::vector<std::string>& arguments,
                        std::unique_ptr<Journal> continued) {
  // What tests print through the C and C++ streams is theirs, and what a
  // test forks is its own process.
  rt::route_standard_streams();
  rt::watch_forks();
  // From here a stop signal ends the run with its report.
  watch_stop_signals(continued != nullptr);
  const bool capture = !options.capture_off;
  if (capture) {
    // The failing thread's captured output goes out first, then the report
    // follows on standard error.
    rt::set_uncaught_failure_hook(&rt::flush_thread_capture_to_stdout);
    rt::set_capture_inheritance(true);
  }
  const bool continuing = continued != nullptr;
  std::unique_ptr<LogFile> log = open_log_file(options, continuing);

  // The clock and the seed are the run's, from its first start.
  const Clock::time_point started =
      continuing ? Clock::time_point(std::chrono::duration_cast<Clock::duration>(
                       std::chrono::nanoseconds(continued->run_start().started_ns)))
                 : Clock::now();
  Selection selection = select_tests(table, options, ci.shard.value_or(Shard{}));
  RunState state;
  state.total = selection.tests.size();
  state.filtered_out = selection.filtered_out;
  state.show_output = options.show_output;

  std::optional<std::uint64_t> seed =
      continuing ? continued->run_start().shuffle_seed : options.shuffle_seed;
  if (!continuing && !seed && options.shuffle) seed = seed_from_clock();

  const std::size_t threads = resolve_thread_count(options, environment);
  const bool colour =
      options.colour == ColourChoice::always ||
      (options.colour == ColourChoice::auto_detect && capture && ::isatty(STDOUT_FILENO));

  // The runner's own copy of standard output: whatever a test does to
  // descriptor 1, the report goes where the run began.
  ConsoleSink stdout_sink(rt::console_descriptor(rt::Stream::out));
  ConsoleWriteMark console_sink(stdout_sink);
  // A continued run replays what the console shows already.
  MutableSink replayed_console(console_sink, true);
  OutputWriter out(continuing ? static_cast<Sink&>(replayed_console) : console_sink);
  FormatContext context;
  context.out = &out;
  if (colour) context.palette = Palette::from_terminal(environment.term);
  context.show_output = options.show_output;
  context.one_thread = threads <= 1;
  context.timing = options.timing;
  if (continuing) {
    // The wall clock when the run first began: the monotonic clock the
    // journal keeps outlives the restart.
    context.run_began =
        std::chrono::system_clock::now() -
        std::chrono::duration_cast<std::chrono::system_clock::duration>(Clock::now() - started);
  }
  std::unique_ptr<Formatter> console = make_run_formatter(options.format, context);
  ReportFiles reports;
  if (const int error = reports.open(ci.reports, context, continuing)) {
    // A directory at a report's path is a mistake in the request: say which.
    if (error == EISDIR) fail_with_io_error(error, "creating report file " + reports.failed_path());
    fail_with_io_error(error);
  }
  // Nothing of a report reaches its path unless the run ends normally.
  auto fail = [&reports](int error) {
    reports.discard_all();
    fail_with_io_error(error);
  };
  Formatter* formatter = reports.beside(console.get());
  if (const int error = create_marker_files(ci)) fail(error);
  // Writing the console or the log failed: the run ends here, with the
  // error line and status 101, and the report files hold every result
  // reported until then.
  auto end_with_io_error = [&](int error) {
    state.duration = Clock::now() - started;
    (void)formatter->run_end(state);
    (void)reports.commit_all();
    fail_with_io_error(error);
  };
  // Rows for the tests that can run at once, and one for a test the main
  // thread runs when no thread can be started. A crash goes on to the next
  // test only where our handler has the signal (a sanitizer may keep it),
  // nobody asked for the old way, and no tool (valgrind, a debugger) watches
  // the process, which would not follow the run into the program's new image.
  const bool crash_continues =
      rt::install_crash_report(std::min(threads, selection.tests.size()) + 1) &&
      !environment.crash_ends_process() && !rt::watched_by_a_tool();
  std::unique_ptr<Journal> journal = std::move(continued);
  if (!continuing && crash_continues) {
    journal = Journal::create();
    if (journal) journal->begin_run({monotonic_ns(started), seed, selection.tests.size()});
  }
  console_sink.mark_in(journal.get());

  formatter->run_start(selection.tests.size(), seed);
  if (out.failed()) end_with_io_error(out.error());
  if (seed) shuffle_tests(selection.own(), *seed);

  RunLoopConfig config;
  config.threads = threads;
  config.run_tests = options.run_tests;
  config.fail_fast = options.fail_fast;
  config.stack_size = stack_size_from(environment);
  config.execution.capture = capture;
  config.execution.timing = options.timing;
  config.execution.keep_passing_output = options.show_output;
  config.execution.measure_time = !ci.reports.empty();
  config.time_limit = ci.test_timeout;
  config.watch_stop_signals = true;
  if (ci.run_timeout) {
    // Time to write the reports is left before the outer limit.
    const auto margin =
        std::min<std::chrono::nanoseconds>(*ci.run_timeout / 10, std::chrono::seconds(10));
    config.run_deadline =
        started + std::chrono::duration_cast<Clock::duration>(*ci.run_timeout - margin);
  }
  std::optional<RerunPlan> reruns;
  if (ci.reruns.active() && options.run_tests) {
    reruns.emplace(selection.tests, ci.reruns, threads, options.fail_fast);
    config.reruns = &*reruns;
  }
  const RunLoopSinks sinks{formatter, &out, log.get(), journal.get()};
  auto io_error = [&] { return out.failed() ? out.error() : log->error(); };

  RunLoopEnd end = RunLoopEnd::finished;
  std::optional<Replayed> earlier;
  if (continuing) {
    // The console shows none of the replayed events; one whose later output
    // does not depend on them is not given them at all.
    const RunLoopSinks replay{
        console->depends_on_earlier_events() ? formatter : reports.files_only(), &out,
        log && log->counts_earlier_lines() ? log.get() : nullptr, journal.get()};
    // A repeated test's runs each have a thread id of their own.
    rt::CrashRecord& record = journal->crash_record();
    if (reruns && record.test != rt::no_test_crashed) {
      record.test = reruns->position_of_thread_id(static_cast<std::size_t>(record.test));
    }
    earlier = replay_journal(*journal, selection.tests, replay, state);
    journal->outside_failures_replayed();
    if (earlier && journal->crash_record().test == rt::no_test_crashed) {
      // A thread of no test crashed beside several: the run fails for it,
      // and the tests that ran then run again one at a time.
      replayed_console.unmute();
      const std::string crash = outside_crash_message(journal->crash_record().signal);
      rt::keep_outside_failure(crash, crash + "\n");
      journal->clear_crash_record();
      config.threads = 1;
      config.earlier = &earlier->progress;
    } else {
      std::optional<CompletedTest> crashed;
      if (earlier)
        crashed = crashed_test_result(*journal, selection.tests, *earlier, config.execution);
      if (!crashed) {
        reports.discard_all();
        fail_to_continue();
      }
      // From here on the console shows what it has not shown yet, beginning
      // with the crashed test's result.
      replayed_console.unmute();
      const std::size_t position = static_cast<std::size_t>(journal->crash_record().test);
      journal->clear_crash_record();
      config.earlier = &earlier->progress;
      if (reruns) {
        // The crashed run is one failed run of its test; the tests that
        // were running beside it run again.
        resume_reruns(*reruns, *earlier, position);
        const RerunPlan::Decision decision = reruns->crashed(position, std::move(*crashed));
        // A further crash counts this run too.
        if (decision.held != nullptr) journal->failed_run(position, *decision.held);
        if (decision.next == RerunPlan::Next::report) {
          earlier->progress[position] = TestProgress::reported;
          CompletedTest result = decision.result;
          report_result(sinks, state, position, result);
          if (options.fail_fast && result.outcome.counts_as_failure()) {
            end = RunLoopEnd::failed_fast;
          }
        }
      } else {
        earlier->progress[position] = TestProgress::reported;
        report_result(sinks, state, position, *crashed);
        if (options.fail_fast) end = RunLoopEnd::failed_fast;
      }
      if (out.failed() || (log && log->failed())) end_with_io_error(io_error());
    }
  }
  if (end == RunLoopEnd::finished) {
    std::optional<ArmedContinuation> armed;
    if (journal && crash_continues && !journal->full()) armed.emplace(*journal, arguments);
    end = run_tests(selection.tests, config, sinks, state);
    // Tests still running after fail-fast (or an error) end with the
    // process; a crash of one of them meanwhile must not end it first.
    if (armed && end != RunLoopEnd::finished) rt::abandon_running_tests();
  }
  if (end == RunLoopEnd::io_error) end_with_io_error(io_error());

  state.duration = Clock::now() - started;
  // The console's pretty or terse report ends before the shared resources
  // go; the documents that show failures outside any test end after them,
  // so that a failure in a destructor shows there too.
  const bool console_waits = console->shows_failures_outside_tests();
  Formatter* files = reports.files_only();
  bool succeeded = true;
  if (!console_waits) {
    succeeded = console->run_end(state);
    // A console whose reader left still leaves the report files.
    if (out.failed()) {
      if (files) files->run_end(state);
      (void)reports.commit_all();
      fail_with_io_error(out.error());
    }
  }
  auto end_documents = [&] {
    state.outside_failures = outside_failures_now();
    const bool answer = console_waits ? console->run_end(state) : true;
    if (files) files->run_end(state);
    return answer;
  };
  // Only when every test has ended: after fail-fast some may still use them.
  if (end == RunLoopEnd::finished) {
    const DocumentsEndBeforeExit last_words([&] {
      (void)end_documents();
      out.flush();
      (void)reports.commit_all();
    });
    const rt::OutsideTestsScope outside_tests;
    rt::destroy_shared_resources();
  }
  const bool documents_succeeded = end_documents();
  if (console_waits) succeeded = documents_succeeded;
  const int commit_error = reports.commit_all(+[] { return stop_signal_received() != 0; });
  // A report path nobody reads does not hold a stopped run up.
  if (commit_error != 0 && stop_signal_received() != 0) {
    rt::write_exit_reports();
    end_by_signal(stop_signal_received());
  }
  if (out.failed()) fail_with_io_error(out.error());
  if (commit_error != 0) fail_with_io_error(commit_error);
  // The run has ended: a stop signal takes its default action from here on.
  // Stopped from outside before: the process ends by that signal, and the
  // premature-exit file stays, as the run did not finish.
  if (const int signal = stop_watching_stop_signals()) {
    rt::write_exit_reports();
    end_by_signal(signal);
  }
  rt::set_uncaught_failure_hook(nullptr);
  // A failure that belonged to no test fails the run too.
  return succeeded && end == RunLoopEnd::finished && !rt::stray_failure_noted();
}

}  // namespace vesk::test_runner
