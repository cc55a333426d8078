// Merging the runs of one test into the result the report shows.
#include "test_runner/reruns/run_merge.hpp"

#include <utility>

namespace vesk::test_runner {
namespace {

// What follows `output` starts on a line of its own.
void end_line(std::string& output) {
  if (!output.empty() && output.back() != '\n') output.push_back('\n');
}

}  // namespace

CompletedTest merge_retried(std::vector<CompletedTest> failed, CompletedTest last) {
  std::string output;
  for (const CompletedTest& run : failed) {
    output.append(run.captured_output);
    end_line(output);
  }
  output.append(last.captured_output);
  last.captured_output = std::move(output);
  last.runs = failed.size() + 1;
  last.failed_runs = std::move(failed);
  return last;
}

CompletedTest merge_repeated(CompletedTest decided, std::size_t failed, std::size_t runs) {
  decided.runs = runs;
  if (failed > 0) {
    end_line(decided.captured_output);
    decided.captured_output.append(repeat_note(failed, runs));
  }
  return decided;
}

std::string flaky_note(std::string_view name, std::size_t failed, std::size_t runs,
                       const std::vector<std::string_view>& beside) {
  std::string note("note: ");
  note.append(name)
      .append(" failed ")
      .append(std::to_string(failed))
      .append(" of ")
      .append(std::to_string(runs))
      .append(" runs");
  if (!beside.empty()) {
    note.append("; it passed alone: it may share state with ");
    for (std::size_t i = 0; i < beside.size(); ++i) {
      if (i > 0) note.append(", ");
      note.append(beside[i]);
    }
  }
  note.append("\n");
  return note;
}

std::string repeat_note(std::size_t failed, std::size_t runs) {
  return "note: failed " + std::to_string(failed) + " of " + std::to_string(runs) + " runs\n";
}

}  // namespace vesk::test_runner
