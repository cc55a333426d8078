// Taking a run up again after a crash: the journal's events go back through
// the report as they first did, and the crashed test gets its result.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "test_runner/continuation/journal.hpp"
#include "test_runner/run/run_loop.hpp"

namespace vesk::test_runner {

/// What replaying the journal found: each test's progress, and when the
/// crashed test started, by the monotonic clock, if it did.
struct Replayed {
  std::vector<TestProgress> progress;
  std::optional<std::int64_t> crashed_test_started_ns;
  /// How many runs of each test started: more than one for a retried test.
  std::vector<std::uint32_t> starts = {};
  /// The failed runs of tests that were to run again, by position, in order.
  std::vector<std::pair<std::size_t, CompletedTest>> failed_runs = {};
};

/// Hands every journalled event to the log, the format and the counts
/// again, in its order (the journal itself is not written), so each sees
/// the run as before the crash; the caller decides what reaches the console.
/// A null `sinks.formatter`: no format sees the replayed events.
/// Nullopt when the journal does not describe a run of `tests`.
std::optional<Replayed> replay_journal(const Journal& journal, std::span<const TestEntry> tests,
                                       const RunLoopSinks& sinks, RunState& state);

/// The result of the test whose crash started this image, as the crash
/// handler left it: failed, with the signal named and the output saved up
/// to the crash. Nullopt when the crash record names no running test.
std::optional<CompletedTest> crashed_test_result(Journal& journal, std::span<const TestEntry> tests,
                                                 const Replayed& replayed,
                                                 const ExecutionSettings& settings);

/// "test died with signal SIGSEGV (Segmentation fault)"
std::string crash_message(int signal);
/// "a thread outside any test died with signal SIGSEGV (Segmentation fault)"
std::string outside_crash_message(int signal);

}  // namespace vesk::test_runner
