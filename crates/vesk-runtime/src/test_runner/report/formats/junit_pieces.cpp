// Attributes and captured output of the junit documents.
#include "test_runner/report/formats/junit_pieces.hpp"

#include "test_runner/report/formats/junit.hpp"
#include "test_runner/serial/cdata.hpp"
#include "test_runner/serial/number_format.hpp"
#include "test_runner/serial/xml_escape.hpp"

namespace vesk::test_runner {

// Appends the fragments of a junit document to the caller's string, so the calls must come in
// document order. A testcase begins with a start tag that is left open, and the caller then has to
// finish it, either through the ending for passed tests or with ">" , children and a closing tag.
// Only attribute values are escaped; attribute names go in as they are given.
void append_junit_attribute(std::string& out, std::string_view name, std::string_view value) {
  out.append(" ").append(name).append("=\"");
  append_xml_attribute(out, value);
  out.append("\"");
}

void append_junit_count(std::string& out, std::string_view name, std::uint64_t value) {
  out.append(" ").append(name).append("=\"");
  append_decimal(out, value);
  out.append("\"");
}

void append_junit_system_out(std::string& out, std::string_view captured) {
  out.append("<system-out>");
  append_cdata(out, captured);
  out.append("</system-out>");
}

void append_junit_testcase_start(std::string& out, const TestEntry& entry,
                                 std::optional<Duration> time) {
  const JunitNames names = junit_names(entry);
  out.append("<testcase");
  append_junit_attribute(out, "classname", names.class_name);
  append_junit_attribute(out, "name", names.name);
  out.append(" time=\"");
  // A test that was not timed gets 0, so the attribute is present on every testcase.
  append_seconds_shortest(out, time ? seconds_of(*time) : 0.0);
  out.append("\"");
}

void append_junit_passed_end(std::string& out, std::string_view captured, bool show_output) {
  if (captured.empty() || !show_output) {
    out.append("/>");
    return;
  }
  out.append(">");
  append_junit_system_out(out, captured);
  out.append("</testcase>");
}

std::optional<std::string_view> junit_failure_message(const CompletedTest& test) {
  switch (test.outcome.kind) {
    case OutcomeKind::failed_with_message:
      return test.outcome.message;
    case OutcomeKind::time_failed:
      return "time limit exceeded";
    case OutcomeKind::failed:
      if (test.failure_message) return *test.failure_message;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void append_junit_reruns(std::string& out, const CompletedTest& test) {
  const std::string_view element =
      test.outcome.kind == OutcomeKind::passed ? "flakyFailure" : "rerunFailure";
  for (const CompletedTest& run : test.failed_runs) {
    out.append("<").append(element);
    if (const std::optional<std::string_view> message = junit_failure_message(run)) {
      append_junit_attribute(out, "message", *message);
    }
    append_junit_attribute(out, "type",
                           run.outcome.kind == OutcomeKind::time_failed ? "timeout" : "assert");
    if (run.captured_output.empty()) {
      out.append("/>");
      continue;
    }
    out.append(">");
    append_junit_system_out(out, run.captured_output);
    out.append("</").append(element).append(">");
  }
}

void append_junit_flaky_end(std::string& out, const CompletedTest& test, bool show_output) {
  out.append(">");
  append_junit_reruns(out, test);
  if (show_output && !test.captured_output.empty()) {
    append_junit_system_out(out, test.captured_output);
  }
  out.append("</testcase>");
}

}  // namespace vesk::test_runner
