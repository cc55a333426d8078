// The report-event interface every report format implements. The run loop
// calls these in run order on the main thread, one at a time; a format that
// has nothing to say for an event inherits the empty default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "test_runner/model/outcome.hpp"
#include "test_runner/model/test_entry.hpp"

namespace vesk::test_runner {

enum class ListingType : std::uint8_t { test, benchmark };

struct ListingCounts {
  std::size_t tests = 0;
  std::size_t benchmarks = 0;
  std::size_t ignored = 0;  ///< listed entries whose ignore flag is set after selection
};

class Formatter {
 public:
  virtual ~Formatter() = default;

  /// `--list`: before the first listed test.
  virtual void listing_start() {}
  /// `--list`: once per selected test, in selection order.
  virtual void listed_test(const TestEntry& /*entry*/, ListingType /*type*/) {}
  /// `--list`: after the last listed test.
  virtual void listing_end(const ListingCounts& /*counts*/) {}
  /// A run: before the first test runs.
  virtual void run_start(std::size_t /*test_count*/,
                         std::optional<std::uint64_t> /*shuffle_seed*/) {}
  /// A run: just before a test runs (also one then reported ignored).
  virtual void test_start(const TestEntry& /*entry*/) {}
  /// A run with several threads: a test has run for over 60 seconds.
  virtual void long_running(const TestEntry& /*entry*/) {}
  /// A run: a test's outcome arrived; `state` does not count it yet.
  virtual void test_result(const CompletedTest& /*result*/, const RunState& /*state*/) {}
  /// A run: after the last result. Answers whether the run succeeded.
  virtual bool run_end(const RunState& state) { return state.failed == 0; }

  /// Whether the run end shows `RunState::outside_failures`: such a format's
  /// run end comes after the shared resources are gone, so that a failure
  /// in their destructors shows too.
  virtual bool shows_failures_outside_tests() const { return false; }

  /// Whether what the format writes later depends on the events before (a
  /// count, a column, a document gathered to the end). A run carried on after
  /// a crash replays the earlier events only to the formats that do.
  virtual bool depends_on_earlier_events() const { return true; }
};

}  // namespace vesk::test_runner
