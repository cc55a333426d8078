// The junit document. Results are kept until the run end, because the suite's
// start tag carries counts known only then.
#include "test_runner/report/formats/junit.hpp"

#include <string_view>

#include "test_runner/report/formats/junit_pieces.hpp"
#include "test_runner/serial/number_format.hpp"

namespace vesk::test_runner {
namespace {

// The class name of unit tests that stand at the top level of the program.
constexpr std::string_view top_level_class = "main";

// Returns a view into `text`, not a copy, so it is valid only as long as the text behind it. For "
// a b " the first and last kept positions are 1 and 3, which gives "a b"; text of white space
// alone gives an empty view.
std::string_view trim_white_space(std::string_view text) {
  constexpr std::string_view white_space = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(white_space);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(white_space);
  return text.substr(first, last - first + 1);
}

// Everything before the chosen separator is the class name: "a::b::c" gives "a::b" and "c". For
// "a:::b" the search finds 1 and goes on from 3, where no pair is left, so the result is "a" and
// ":b"; a search from the end would have given "a:" and "b".
JunitNames unit_names(std::string_view name) {
  // The last separator of a left-to-right split, which differs from the last
  // occurrence when colons run together (":::").
  std::size_t last = std::string_view::npos;
  for (std::size_t at = name.find("::"); at != std::string_view::npos;
       at = name.find("::", at + 2)) {
    last = at;
  }
  if (last == std::string_view::npos) return {std::string(top_level_class), std::string(name)};
  return {std::string(name.substr(0, last)), std::string(name.substr(last + 2))};
}

// Splits only when the separator occurs exactly once: "file - item" gives "file" and "item", while
// "a - b - c" is kept whole under "unknown". The second search starts behind the first separator,
// so that one is not found again.
JunitNames documentation_names(std::string_view name) {
  constexpr std::string_view separator = " - ";
  const std::size_t at = name.find(separator);
  const bool two_parts =
      at != std::string_view::npos && name.find(separator, at + separator.size()) == name.npos;
  // A name that does not split in two gives no place to report it under.
  if (!two_parts) return {"unknown", std::string(name)};
  return {std::string(trim_white_space(name.substr(0, at))),
          std::string(trim_white_space(name.substr(at + separator.size())))};
}

}  // namespace

// The returned strings are copies, so the names do not depend on the entry staying alive.
JunitNames junit_names(const TestEntry& entry) {
  switch (entry.kind) {
    case TestKind::unit:
      return unit_names(entry.name);
    case TestKind::documentation:
      return documentation_names(entry.name);
    case TestKind::integration:
      return {"integration", std::string(entry.name)};
    case TestKind::unclassified:
      break;
  }
  return {"unknown", std::string(entry.name)};
}

JunitFormatter::JunitFormatter(const FormatContext& context)
    : out_(*context.out), show_output_(context.show_output) {}

// No line break follows the declaration, so the document written by `run_end` continues on the
// same line.
void JunitFormatter::run_start(std::size_t /*test_count*/,
                               std::optional<std::uint64_t> /*shuffle_seed*/) {
  out_.write(R"(<?xml version="1.0" encoding="UTF-8"?>)");
}

// Stores a copy, captured output included, so memory grows with the run until `run_end`. The
// testcases later appear in the order the results arrived here.
void JunitFormatter::test_result(const CompletedTest& result, const RunState& /*state*/) {
  finished_.push_back(result);
}

bool JunitFormatter::run_end(const RunState& state) {
  std::string document = "<testsuites><testsuite";
  append_junit_attribute(document, "name", "test");
  append_junit_attribute(document, "package", "test");
  append_junit_attribute(document, "id", "0");
  append_junit_attribute(document, "errors", "0");
  const std::size_t outside = state.outside_failures ? 1 : 0;
  append_junit_count(document, "failures", state.failed + outside);
  // What the document lists, also when a stop signal or fail-fast cut the
  // run short.
  append_junit_count(document, "tests", state.reported() + outside);
  append_junit_count(document, "skipped", state.ignored);
  document.append(" >");
  for (const CompletedTest& test : finished_) append_testcase(document, test);
  if (state.outside_failures) append_testcase(document, *state.outside_failures);
  document.append("<system-out/><system-err/></testsuite></testsuites>\n");
  out_.write(document);
  finished_.clear();
  return state.failed + outside == 0;
}

void JunitFormatter::append_testcase(std::string& document, const CompletedTest& test) const {
  const OutcomeKind kind = test.outcome.kind;
  // Ignored tests count only in "skipped"; benchmarks are never run.
  if (kind == OutcomeKind::ignored || kind == OutcomeKind::bench) return;

  append_junit_testcase_start(document, test.entry, test.exec_time);

  const std::string_view captured = test.captured_output;
  switch (kind) {
    case OutcomeKind::passed:
      if (!test.failed_runs.empty()) {
        append_junit_flaky_end(document, test, show_output_);
        return;
      }
      append_junit_passed_end(document, captured, show_output_);
      return;
    case OutcomeKind::failed:
    case OutcomeKind::failed_with_message:
      document.append("><failure");
      if (kind == OutcomeKind::failed_with_message) {
        append_junit_attribute(document, "message", test.outcome.message);
      }
      append_junit_attribute(document, "type", "assert");
      document.append("/>");
      if (!captured.empty()) append_junit_system_out(document, captured);
      append_junit_reruns(document, test);
      break;
    case OutcomeKind::time_failed:
      document.append("><failure");
      append_junit_attribute(document, "type", "timeout");
      document.append("/>");
      append_junit_reruns(document, test);
      break;
    case OutcomeKind::ignored:
    case OutcomeKind::bench:
      break;
  }
  document.append("</testcase>");
}

std::unique_ptr<Formatter> make_junit_formatter(const FormatContext& context) {
  return std::make_unique<JunitFormatter>(context);
}

}  // namespace vesk::test_runner
