// Counting results into the run state.
#include "test_runner/model/outcome.hpp"

namespace vesk::test_runner {

void RunState::record(const CompletedTest& result) {
  switch (result.outcome.kind) {
    case OutcomeKind::passed:
      ++passed;
      // Only the successes section reads them, and only with output shown:
      // otherwise a large run would keep a copy of every passing test.
      if (show_output) successes.push_back({result.entry, result.captured_output});
      break;
    case OutcomeKind::failed:
      ++failed;
      failures.push_back({result.entry, result.captured_output});
      break;
    case OutcomeKind::failed_with_message: {
      ++failed;
      // The message follows the output directly, with no line end of its own.
      std::string output = result.captured_output;
      output.append("note: ").append(result.outcome.message);
      failures.push_back({result.entry, std::move(output)});
      break;
    }
    case OutcomeKind::ignored:
      ++ignored;
      ignored_tests.push_back(result.entry);
      break;
    case OutcomeKind::bench:
      ++measured;
      break;
    case OutcomeKind::time_failed:
      ++failed;
      time_failures.push_back({result.entry, result.captured_output});
      break;
  }
}

}  // namespace vesk::test_runner
