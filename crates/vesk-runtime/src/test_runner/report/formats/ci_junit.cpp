// The CI junit document. Like the junit report it is written whole at the
// run end, since the suite's start tag carries the counts.
#include "test_runner/report/formats/ci_junit.hpp"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "test_runner/report/formats/junit.hpp"
#include "test_runner/report/formats/junit_pieces.hpp"
#include "test_runner/serial/number_format.hpp"

namespace vesk::test_runner {
namespace {

// Keeps the finished tests in memory and turns them into one XML document when the run ends.
// run_start() must come first, as it fixes the timestamp; test_result() then stores each result,
// and run_end() writes the suite tag from the totals in RunState, followed by one element per
// stored test through append_testcase(). The suite's name and host come from a CiSuiteIdentity
// handed to the constructor, which of_this_process() can fill from the running process.
std::string_view file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The suite's time: a schema-checked attribute with at most three decimals.
void append_suite_time(std::string& out, Duration duration) {
  // The cast drops the rest of a millisecond: 1.2349 s becomes 1234 and prints as 1.234. The zero
  // padding matters too, as 1005 must print as 1.005 and not 1.5.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(millis / 1000),
                static_cast<long long>(millis % 1000));
  out.append(" time=\"").append(text).append("\"");
}

}  // namespace

CiSuiteIdentity CiSuiteIdentity::of_this_process() {
  CiSuiteIdentity identity;
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink() adds no terminator and cuts a long path silently, so a completely filled buffer is
  // treated as possibly cut and the fallback name is used.
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path) {
    identity.name = file_name_of(std::string_view(path, static_cast<std::size_t>(length)));
  } else {
    identity.name = program_invocation_short_name;
  }
  // The zero fill and the byte held back from gethostname() keep the text terminated even when the
  // name is cut. If the call fails, hostname keeps its initial value.
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) == 0) identity.hostname = host;
  return identity;
}

std::string utc_timestamp(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[32];
  // Fractions of a second are not shown; the epoch itself gives 1970-01-01T00:00:00Z, 20
  // characters, which fits the buffer.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The output pointer in the context is dereferenced here, so it must not be null.
CiJunitFormatter::CiJunitFormatter(const FormatContext& context, CiSuiteIdentity identity)
    : out_(*context.out),
      show_output_(context.show_output),
      identity_(std::move(identity)),
      run_began_(context.run_began) {}

void CiJunitFormatter::run_start(std::size_t test_count,
                                 std::optional<std::uint64_t> /*shuffle_seed*/) {
  // The recorded start of the run is preferred; the current time stands in when none was given.
  timestamp_ = utc_timestamp(run_began_.value_or(std::chrono::system_clock::now()));
  finished_.reserve(test_count);
}

void CiJunitFormatter::test_result(const CompletedTest& result, const RunState& /*state*/) {
  finished_.push_back(result);
}

bool CiJunitFormatter::run_end(const RunState& state) {
  std::string document = R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite)";
  append_junit_attribute(document, "name", identity_.name);
  append_junit_attribute(document, "id", "0");
  append_junit_attribute(document, "errors", "0");
  const std::size_t outside = state.outside_failures ? 1 : 0;
  append_junit_count(document, "failures", state.failed + outside);
  // What the document lists, also when a stop signal or fail-fast cut the
  // run short.
  append_junit_count(document, "tests", state.reported() + outside);
  append_junit_count(document, "skipped", state.ignored);
  append_suite_time(document, state.duration);
  append_junit_attribute(document, "timestamp", timestamp_);
  append_junit_attribute(document, "hostname", identity_.hostname);
  document.append(" >");
  // Written in pieces: the document of a large run need not be held whole.
  constexpr std::size_t piece = 64 * 1024;
  document.reserve(2 * piece);
  for (const CompletedTest& test : finished_) {
    append_testcase(document, test);
    if (document.size() >= piece) {
      out_.write(document);
      document.clear();
    }
  }
  if (state.outside_failures) append_testcase(document, *state.outside_failures);
  document.append("<system-out/><system-err/></testsuite></testsuites>\n");
  out_.write(document);
  finished_.clear();
  return state.failed + outside == 0;
}

void CiJunitFormatter::append_testcase(std::string& document, const CompletedTest& test) const {
  const OutcomeKind kind = test.outcome.kind;
  if (kind == OutcomeKind::bench) return;  // benchmarks are never run

  append_junit_testcase_start(document, test.entry,
                              test.measured_time ? test.measured_time : test.exec_time);

  const std::string_view captured = test.captured_output;
  switch (kind) {
    case OutcomeKind::passed:
      if (!test.failed_runs.empty()) {
        append_junit_flaky_end(document, test, show_output_);
        return;
      }
      append_junit_passed_end(document, captured, show_output_);
      return;
    case OutcomeKind::ignored:
      document.append("><skipped");
      if (test.entry.ignore_message) {
        append_junit_attribute(document, "message", *test.entry.ignore_message);
      }
      document.append("/>");
      break;
    case OutcomeKind::failed:
    case OutcomeKind::failed_with_message:
    case OutcomeKind::time_failed: {
      document.append("><failure");
      if (const std::optional<std::string_view> message = junit_failure_message(test)) {
        append_junit_attribute(document, "message", *message);
      }
      append_junit_attribute(document, "type",
                             kind == OutcomeKind::time_failed ? "timeout" : "assert");
      document.append("/>");
      // A test ended at its time limit shows there where it stood.
      if (!captured.empty()) append_junit_system_out(document, captured);
      append_junit_reruns(document, test);
      break;
    }
    case OutcomeKind::bench:
      break;
  }
  document.append("</testcase>");
}

}  // namespace vesk::test_runner
