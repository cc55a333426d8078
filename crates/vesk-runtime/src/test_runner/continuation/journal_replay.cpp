// Replaying the journal and reading the crash record.
#include "test_runner/continuation/journal_replay.hpp"

#include <chrono>
#include <csignal>
#include <string>
#include <string_view>

#include "rt/failures/outside_failures.hpp"
#include "rt/failures/panic.hpp"

namespace vesk::test_runner {
namespace {

struct SignalText {
  int signal;
  std::string_view name;
  std::string_view description;
};

// Fixed texts: the system's own descriptions can change with the locale.
constexpr SignalText signal_texts[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"},
    {SIGBUS, "SIGBUS", "Bus error"},
    {SIGFPE, "SIGFPE", "Floating point exception"},
    {SIGILL, "SIGILL", "Illegal instruction"},
    {SIGABRT, "SIGABRT", "Aborted"},
};

// "SIGSEGV (Segmentation fault)", or the number of a signal without a text.
std::string signal_text(int signal) {
  for (const SignalText& text : signal_texts) {
    if (text.signal == signal) {
      return std::string(text.name).append(" (").append(text.description).append(")");
    }
  }
  return std::to_string(signal);
}

}  // namespace

std::string crash_message(int signal) {
  return "test died with signal " + signal_text(signal);
}

std::string outside_crash_message(int signal) {
  return "a thread outside any test died with signal " + signal_text(signal);
}

std::optional<Replayed> replay_journal(const Journal& journal, std::span<const TestEntry> tests,
                                       const RunLoopSinks& sinks, RunState& state) {
  if (journal.run_start().selected != tests.size()) return std::nullopt;
  // Every time the journal holds was read from this clock since the run
  // began, so a time before the run's start or after now is no run's.
  const std::int64_t run_started = journal.run_start().started_ns;
  const std::int64_t now = monotonic_ns(std::chrono::steady_clock::now());
  if (run_started < 0 || run_started > now) return std::nullopt;
  const rt::CrashRecord& record = journal.crash_record();
  Replayed replayed{std::vector<TestProgress>(tests.size(), TestProgress::pending), std::nullopt,
                    std::vector<std::uint32_t>(tests.size(), 0)};
  // Every result is counted again: room for all at once.
  if (state.show_output) state.successes.reserve(tests.size());
  const RunLoopSinks replay{sinks.formatter, sinks.out, sinks.log, nullptr};
  // Then a test that passed quietly is only counted, without being read back
  // whole: a run with many crashes replays ever longer journals.
  const bool only_counted =
      sinks.formatter == nullptr && sinks.log == nullptr && !state.show_output;
  bool readable = true;
  journal.for_each_event([&](const JournalEvent& event) {
    if (event.kind == JournalEventKind::outside_failure) {
      // The run fails for it again, and its documents show it.
      auto failure = Journal::decode_outside_failure(event);
      if (!failure) return readable = false;
      rt::keep_outside_failure(std::move(failure->first), std::move(failure->second));
      return true;
    }
    if (event.position >= tests.size()) return readable = false;
    const TestEntry& entry = tests[event.position];
    switch (event.kind) {
      case JournalEventKind::started:
        if (event.body_size < sizeof(journal_layout::StartedBody) || event.at_ns < run_started ||
            event.at_ns > now) {
          return readable = false;
        }
        if (event.position == record.test) replayed.crashed_test_started_ns = event.at_ns;
        // A retried test's later runs start again, but it was announced once.
        if (replayed.starts[event.position]++ != 0) return true;
        replayed.progress[event.position] = TestProgress::announced;
        if (sinks.formatter) sinks.formatter->test_start(entry);
        return true;
      case JournalEventKind::long_running:
        if (replayed.progress[event.position] == TestProgress::announced) {
          replayed.progress[event.position] = TestProgress::noticed;
        }
        if (sinks.formatter) sinks.formatter->long_running(entry);
        return true;
      case JournalEventKind::finished: {
        if (only_counted && Journal::passed_quietly(event, entry)) {
          replayed.progress[event.position] = TestProgress::reported;
          ++state.passed;
          return true;
        }
        std::optional<CompletedTest> result = Journal::decode_result(event, entry);
        if (!result) return readable = false;
        replayed.progress[event.position] = TestProgress::reported;
        // The hint closes the first failure report of the process; a report
        // already shown has it.
        if (result->captured_output.find(rt::backtrace_hint_line) != std::string::npos) {
          rt::mark_backtrace_hint_written();
        }
        report_result(replay, state, event.position, *result);
        return true;
      }
      case JournalEventKind::failed_run: {
        // Kept for the test's result, which comes once its runs are over.
        std::optional<CompletedTest> result = Journal::decode_result(event, entry);
        if (!result) return readable = false;
        replayed.failed_runs.emplace_back(event.position, std::move(*result));
        return true;
      }
      case JournalEventKind::outside_failure:
        break;
    }
    return readable = false;
  });
  if (!readable) return std::nullopt;
  return replayed;
}

std::optional<CompletedTest> crashed_test_result(Journal& journal, std::span<const TestEntry> tests,
                                                 const Replayed& replayed,
                                                 const ExecutionSettings& settings) {
  const rt::CrashRecord& record = journal.crash_record();
  if (record.claimed.load(std::memory_order_acquire) == 0 || record.test >= tests.size() ||
      replayed.progress[record.test] == TestProgress::reported) {
    return std::nullopt;
  }
  // A crash before the crashed test began, or later than now, is no crash of
  // this run (the replay has checked the start times already).
  const std::optional<std::int64_t> started_ns = replayed.crashed_test_started_ns;
  if (record.crashed_at_ns < journal.run_start().started_ns ||
      (started_ns && record.crashed_at_ns < *started_ns) ||
      record.crashed_at_ns > monotonic_ns(std::chrono::steady_clock::now())) {
    return std::nullopt;
  }
  const std::size_t position = static_cast<std::size_t>(record.test);
  CompletedTest result{
      tests[position],
      record.signal == rt::time_limit_passed
          ? Outcome{OutcomeKind::time_failed, {}}
          : Outcome{OutcomeKind::failed_with_message, crash_message(record.signal)},
      std::nullopt,
      {}};
  const std::size_t saved = record.output_size < journal.crash_output_capacity()
                                ? record.output_size
                                : journal.crash_output_capacity();
  result.captured_output.assign(reinterpret_cast<const char*>(journal.crash_output()), saved);
  if (result.captured_output.find(rt::backtrace_hint_line) != std::string::npos) {
    rt::mark_backtrace_hint_written();
  }

  // The time from the test's start to the crash, when it is measured.
  if ((settings.timing || settings.measure_time) && started_ns) {
    const Duration time(record.crashed_at_ns - *started_ns);
    result.measured_time = time;
    if (settings.timing) result.exec_time = time;
  }
  return result;
}

}  // namespace vesk::test_runner
