// The json report: one JSON object per event, each on a line of its own and
// written with a single write.
#pragma once

#include <memory>

#include "test_runner/report/formats/format_factory.hpp"

namespace vesk::test_runner {

/// Writes one event line per event, never anything between them.
class JsonFormatter final : public Formatter {
 public:
  explicit JsonFormatter(const FormatContext& context);

  /// { "type": "suite", "event": "discovery" }
  void listing_start() override;
  /// The "discovered" line with the entry's ignore fields and source position.
  void listed_test(const TestEntry& entry, ListingType type) override;
  /// { "type": "suite", "event": "completed", ... } with the listed counts.
  void listing_end(const ListingCounts& counts) override;
  /// { "type": "suite", "event": "started", "test_count": N[, "shuffle_seed": S] }
  void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  /// { "type": "test", "event": "started", "name": NAME }
  void test_start(const TestEntry& entry) override;
  /// { "type": "test", "event": "timeout", "name": NAME }
  void long_running(const TestEntry& entry) override;
  /// The result line: event, then exec_time, stdout and message or reason
  /// where they apply.
  void test_result(const CompletedTest& result, const RunState& state) override;
  /// The suite's "ok" or "failed" line with the counts and the run's duration;
  /// failures outside any test first, as the result line of a failed test
  /// named "<outside any test>" that the counts include.
  bool run_end(const RunState& state) override;
  bool shows_failures_outside_tests() const override { return true; }
  /// Each event is a line of its own.
  bool depends_on_earlier_events() const override { return false; }

 private:
  OutputWriter& out_;
  bool show_output_;
};

/// The json format of a run.
std::unique_ptr<Formatter> make_json_formatter(const FormatContext& context);

/// The json listing.
std::unique_ptr<Formatter> make_json_listing(OutputWriter& out);

}  // namespace vesk::test_runner
