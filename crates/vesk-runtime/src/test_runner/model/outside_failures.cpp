// One result for every failure outside any test.
#include "test_runner/model/outside_failures.hpp"

namespace vesk::test_runner {

std::optional<CompletedTest> outside_failures_result(const OutsideFailures& failures) {
  if (failures.kept.empty()) return std::nullopt;
  TestEntry entry;
  entry.name = outside_failures_name;
  CompletedTest result{
      entry, Outcome{OutcomeKind::failed_with_message, failures.kept.front().message}, {}, {}};
  for (const OutsideFailure& failure : failures.kept) result.captured_output.append(failure.report);
  if (failures.left_out > 0) {
    result.captured_output.append("[... ")
        .append(std::to_string(failures.left_out))
        .append(" more failures outside any test left out ...]\n");
  }
  result.measured_time = Duration(0);
  return result;
}

}  // namespace vesk::test_runner
