// One result to the journal, the log, the format and the counts.
#include "test_runner/run/result_report.hpp"

#include <string>
#include <utility>

namespace vesk::test_runner {

std::int64_t monotonic_ns(std::chrono::steady_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

void report_result(const RunLoopSinks& sinks, RunState& state, std::size_t position,
                   CompletedTest& result) {
  // No report shows what a passing test printed unless --show-output asks:
  // neither the journal nor the formats keep a copy of it.
  if (result.outcome.kind == OutcomeKind::passed && !state.show_output) {
    std::string().swap(result.captured_output);
  }
  if (sinks.journal) {
    // What failed outside any test so far outlives a crash too.
    sinks.journal->outside_failures();
    sinks.journal->finished(position, result);
  }
  if (result.skip_reason) {
    // Reported exactly as a test declared ignored with that reason.
    result.entry.ignore_message = state.skip_reasons.emplace_back(std::move(*result.skip_reason));
    result.skip_reason.reset();
  }
  if (sinks.log) sinks.log->write_result(result);
  if (sinks.formatter) sinks.formatter->test_result(result, state);
  state.record(result);
}

}  // namespace vesk::test_runner
