// The json report and listing. Each event line is built whole and handed to
// the writer at once, so output of tests running without capture can only
// fall between lines.
#include "test_runner/report/formats/json.hpp"

#include <string>
#include <string_view>

#include "test_runner/serial/json_escape.hpp"
#include "test_runner/serial/number_format.hpp"
#include "test_runner/serial/utf8.hpp"

namespace vesk::test_runner {
namespace {

// "{ " members separated by ", " " }\n", members in the order they are added.
class EventLine {
 public:
  // Like the other member functions it returns the line itself, so members can be chained on a
  // temporary. The temporary lives until the end of the full expression, which is why `write_to`
  // has to stand in the same chain.
  EventLine& string(std::string_view key, std::string_view value) {
    append_json_string(begin_member(key), value);
    return *this;
  }
  EventLine& number(std::string_view key, std::uint64_t value) {
    append_decimal(begin_member(key), value);
    return *this;
  }
  // Converts the duration to seconds first, so a JSON number in seconds is written, not a count of
  // clock ticks.
  EventLine& seconds(std::string_view key, Duration value) {
    append_seconds_shortest(begin_member(key), seconds_of(value));
    return *this;
  }
  EventLine& flag(std::string_view key, bool value) {
    begin_member(key).append(value ? "true" : "false");
    return *this;
  }
  // Has to come last and once per line: it adds the closing brace to the kept text, and a second
  // call would write the same members again with another brace. At least one member must come
  // before it, since the opening brace is written with the first member.
  void write_to(OutputWriter& out) {
    text_.append(" }\n");
    out.write(text_);
  }

 private:
  // Writes what stands before a value and returns the buffer, so the caller appends the value
  // right behind the colon. `first_` decides between the opening brace and a comma: "type" with
  // "suite" and then "tests" with 2 give { "type": "suite", "tests": 2 }.
  std::string& begin_member(std::string_view key) {
    text_.append(first_ ? "{ " : ", ");
    first_ = false;
    append_json_string(text_, key);
    text_.append(": ");
    return text_;
  }

  std::string text_;
  bool first_ = true;
};

// Folds the three kinds of failure into one event name; `test_result` adds the message or the
// reason that tells them apart. The bench kind does not get this far, because `test_result`
// returns before asking for its name.
std::string_view result_event(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::passed:
      return "ok";
    case OutcomeKind::ignored:
      return "ignored";
    case OutcomeKind::failed:
    case OutcomeKind::failed_with_message:
    case OutcomeKind::time_failed:
    case OutcomeKind::bench:
      break;
  }
  return "failed";
}

}  // namespace

// Follows `context.out` without a check, so it must be set, and the writer must outlive the
// formatter, which keeps only a reference to it.
JsonFormatter::JsonFormatter(const FormatContext& context)
    : out_(*context.out), show_output_(context.show_output) {}

void JsonFormatter::listing_start() {
  EventLine().string("type", "suite").string("event", "discovery").write_to(out_);
}

// Every member is present on every line: a test without an ignore message gets an empty
// "ignore_message" string, unlike the result line, which leaves its "message" out.
void JsonFormatter::listed_test(const TestEntry& entry, ListingType type) {
  EventLine()
      .string("type", type == ListingType::test ? "test" : "benchmark")
      .string("event", "discovered")
      .string("name", entry.name)
      .flag("ignore", entry.ignore)
      .string("ignore_message", entry.ignore_message.value_or(std::string_view()))
      .string("source_path", entry.source_file)
      .number("start_line", entry.start_line)
      .number("start_col", entry.start_column)
      .number("end_line", entry.end_line)
      .number("end_col", entry.end_column)
      .write_to(out_);
}

// "total" adds tests and benchmarks only. Ignored entries have a count of their own that is not
// added to it, so 3 tests and 1 benchmark give 4 whatever "ignored" says.
void JsonFormatter::listing_end(const ListingCounts& counts) {
  EventLine()
      .string("type", "suite")
      .string("event", "completed")
      .number("tests", counts.tests)
      .number("benchmarks", counts.benchmarks)
      .number("total", counts.tests + counts.benchmarks)
      .number("ignored", counts.ignored)
      .write_to(out_);
}

// The line is a named variable because the seed is added conditionally; a run that is not shuffled
// has no "shuffle_seed" member at all rather than a null one.
void JsonFormatter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  EventLine line;
  line.string("type", "suite").string("event", "started").number("test_count", test_count);
  if (shuffle_seed) line.number("shuffle_seed", *shuffle_seed);
  line.write_to(out_);
}

void JsonFormatter::test_start(const TestEntry& entry) {
  EventLine()
      .string("type", "test")
      .string("event", "started")
      .string("name", entry.name)
      .write_to(out_);
}

// Despite the event name this does not report a failure. A test that failed for its time limit
// gets the event "failed" with a "reason" from `test_result`.
void JsonFormatter::long_running(const TestEntry& entry) {
  EventLine()
      .string("type", "test")
      .string("event", "timeout")
      .string("name", entry.name)
      .write_to(out_);
}

void JsonFormatter::test_result(const CompletedTest& result, const RunState& /*state*/) {
  // No benchmark is ever run by this runner's programs.
  if (result.outcome.kind == OutcomeKind::bench) return;

  EventLine line;
  line.string("type", "test")
      .string("name", result.entry.name)
      .string("event", result_event(result.outcome.kind));
  if (result.exec_time) line.seconds("exec_time", *result.exec_time);
  // A test that ran more than once says how many runs its result stands for.
  if (result.runs > 1) line.number("runs", result.runs);
  const bool passed = result.outcome.kind == OutcomeKind::passed;
  if (!result.captured_output.empty() && (!passed || show_output_)) {
    line.string("stdout", to_utf8_lossy(result.captured_output));
  }
  switch (result.outcome.kind) {
    case OutcomeKind::failed_with_message:
      line.string("message", result.outcome.message);
      break;
    case OutcomeKind::ignored:
      if (result.entry.ignore_message) line.string("message", *result.entry.ignore_message);
      break;
    case OutcomeKind::time_failed:
      line.string("reason", "time limit exceeded");
      break;
    case OutcomeKind::passed:
    case OutcomeKind::failed:
    case OutcomeKind::bench:
      break;
  }
  line.write_to(out_);
}

bool JsonFormatter::run_end(const RunState& state) {
  std::size_t failed = state.failed;
  if (state.outside_failures) {
    test_result(*state.outside_failures, state);
    ++failed;
  }
  const bool success = failed == 0;
  EventLine()
      .string("type", "suite")
      .string("event", success ? "ok" : "failed")
      .number("passed", state.passed)
      .number("failed", failed)
      .number("ignored", state.ignored)
      .number("measured", state.measured)
      .number("filtered_out", state.filtered_out)
      .seconds("exec_time", state.duration)
      .write_to(out_);
  return success;
}

std::unique_ptr<Formatter> make_json_formatter(const FormatContext& context) {
  return std::make_unique<JsonFormatter>(context);
}

// A listing needs only the writer, so the other context fields keep their defaults. The context
// may be local because the constructor takes the writer's reference and the flag out of it and
// keeps no link to the context itself.
std::unique_ptr<Formatter> make_json_listing(OutputWriter& out) {
  FormatContext context;
  context.out = &out;
  return std::make_unique<JsonFormatter>(context);
}

}  // namespace vesk::test_runner
