// What running a test produced, and the run state the main thread keeps.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "test_runner/model/test_entry.hpp"

namespace vesk::test_runner {

enum class OutcomeKind : std::uint8_t {
  passed,
  failed,
  failed_with_message,
  ignored,
  bench,
  time_failed,
};

struct Outcome {
  OutcomeKind kind = OutcomeKind::passed;
  /// The message of failed_with_message, or the summary of a benchmark.
  std::string message;

  bool counts_as_failure() const {
    return kind == OutcomeKind::failed || kind == OutcomeKind::failed_with_message ||
           kind == OutcomeKind::time_failed;
  }
};

using Duration = std::chrono::nanoseconds;

/// A duration as a number of seconds: whole seconds plus nanoseconds / 1e9.
inline double seconds_of(Duration duration) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto nanos = duration - whole;
  return static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
}

/// One test's result as it reaches the main thread.
struct CompletedTest {
  TestEntry entry;
  Outcome outcome;
  std::optional<Duration> exec_time;  ///< only while timing is on, and never for ignored tests
  std::string captured_output;
  /// The time a report file shows: measured whether or not timing is on,
  /// when a report file asks for it.
  std::optional<Duration> measured_time = std::nullopt;
  /// The message of the failure that stopped the body, when it was text.
  std::optional<std::string> failure_message = std::nullopt;
  /// The reason of a test that skipped itself while running; the run keeps
  /// the text and points the entry's ignore message at it.
  std::optional<std::string> skip_reason = std::nullopt;
  /// The system refused the test a thread for want of room that the tests
  /// running beside it held: alone, it might have had it.
  bool refused_beside_others = false;
  /// How many runs the result stands for: more than one when the test was
  /// retried after a failure or run repeatedly.
  std::size_t runs = 1;
  /// The failed runs before the one that decided a retried test's result,
  /// in the order they ran; the report files show each.
  std::vector<CompletedTest> failed_runs = {};
};

/// A test kept for the end sections, with the output shown there.
struct TestWithOutput {
  TestEntry entry;
  std::string output;
};

/// What the main thread counts and keeps during a run.
struct RunState {
  std::size_t total = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  Duration duration{0};  ///< from just before selection to the run end
  std::vector<TestWithOutput> failures;
  std::vector<TestWithOutput> successes;  ///< kept only when `show_output`
  std::vector<TestWithOutput> time_failures;
  std::vector<TestEntry> ignored_tests;
  /// The reasons of tests that skipped themselves, which their entries'
  /// ignore messages point to; a deque keeps each text in place.
  std::deque<std::string> skip_reasons;
  bool show_output = false;  ///< the successes section is shown
  /// The failures that belonged to no test, as one failed result (see
  /// outside_failures.hpp), for the documents that show them; not counted
  /// in `failed`.
  std::optional<CompletedTest> outside_failures;

  /// Counts a result and keeps what the end sections need.
  void record(const CompletedTest& result);
  /// The results counted so far: `total` once every selected test has one,
  /// fewer when the run was cut short.
  std::size_t reported() const { return passed + failed + ignored + measured; }
};

}  // namespace vesk::test_runner
