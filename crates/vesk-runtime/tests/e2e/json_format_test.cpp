// The json report and listing end to end: golden files pin member order and
// escaping byte for byte, and jq reads every line back as its consumers do.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "expect.hpp"
#include "external_tools.hpp"
#include "process.hpp"
#include "time_masks.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::jq_raw;
using vesk::e2e::mask_json_exec_times;
using vesk::e2e::mask_thread_ids;
using vesk::e2e::parse_json_lines;
using vesk::e2e::read_source_file;
using vesk::e2e::run;

// Runs the vesk test executables with the experimental json format switched on and checks what
// they print in two ways. The raw output, masked where it changes between runs, is compared with
// golden files; the same text then goes through jq, to show that names, counts and captured output
// read back unchanged. Listings are followed one step further, to the source files they point at.
// One table of fixture names serves both the run and the listing, so a test added to the fixture
// changes that table, the golden files and the line counts together.
Completed run_json(const std::string& program, std::vector<std::string> args,
                   Invocation::Environment env = {}) {
  // The format options go in front of the caller's arguments. The variable is set afterwards, so a
  // value for it in env is overwritten.
  args.insert(args.begin(), {"-Z", "unstable-options", "--format", "json"});
  env["VESK_TEST_EXPERIMENTAL"] = "1";
  return run({program, args, env});
}

std::string golden(const std::string& name) {
  return read_source_file("crates/vesk-runtime/tests/golden/" + name);
}

// getline drops each newline and yields nothing after a final one, so "a\n\nb\n" gives three
// entries: a, an empty one and b. Empty text gives no entries.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The text that stands at each listed entry's source position, checked to be
// a function's name: on one line, followed by its parameter list.
std::vector<std::string> text_at_listed_positions(const std::string& listing) {
  // jq writes five fields per discovered entry, separated by spaces. The stream below splits at
  // white space, so a path holding a space would not read back.
  const std::string positions = jq_raw(
      R"jq(select(.event == "discovered") | "\(.source_path) \(.start_line) \(.start_col) )jq"
      R"jq(\(.end_line) \(.end_col)")jq",
      listing);
  std::vector<std::string> found;
  for (const std::string& position : lines_of(positions)) {
    std::istringstream fields(position);
    std::string path;
    std::size_t line = 0, column = 0, end_line = 0, end_column = 0;
    fields >> path >> line >> column >> end_line >> end_column;
    EXPECT_EQ(end_line, line) << position;
    const std::vector<std::string> source = lines_of(read_source_file(path));
    // Lines and columns count from 1, and end_col is the column just after the name. It may equal
    // the line's length but not pass it, because index end_column - 1 is read below.
    if (line == 0 || line > source.size() || column == 0 || end_column <= column ||
        end_column > source[line - 1].size()) {
      ADD_FAILURE() << "no such place in the source: " << position;
      // An empty entry holds the place, so the names after it still line up with the caller's
      // expected list.
      found.emplace_back();
      continue;
    }
    const std::string& text = source[line - 1];
    EXPECT_EQ(text[end_column - 1], '(') << position << ": " << text;
    // With start_col 28 and end_col 39 this takes 11 characters from index 27; index 38 is the
    // parenthesis checked above.
    found.push_back(text.substr(column - 1, end_column - column));
  }
  return found;
}

// In the order the runner reports them, without the " - should panic" mark that the default report
// adds. In the weird name the space after \x1b also ends the hex escape.
const std::vector<std::string> fixture_names = {
    "doc/src/lib.cpp - pack (line 10)",
    "fixture::child_thread_output",
    "fixture::fails",
    "fixture::ignored",
    "fixture::ignored_with_message",
    "fixture::passes",
    "fixture::prints_and_passes",
    "fixture::returns_status",
    "fixture::should_panic",
    "fixture::should_panic_but_returns",
    "fixture::should_panic_non_text",
    "fixture::should_panic_substring",
    "fixture::should_panic_wrong_message",
    "fixture::sleeps",
    "fixture::weird \"name\"\t\x1b é/&<>",
    "integration_case",
    "top_level",
};

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\n");
  return text;
}

TEST(JsonReport, PassingRunOfTheRealExecutable) {
  for (const char* threads : {"--test-threads=1", "--test-threads=2"}) {
    const Completed done = run_json("vesk-gemm-e2e", {threads});
    EXPECT_EQ(mask_json_exec_times(done.out), golden("json_passing_run.txt")) << threads;
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.status, 0);

    const std::vector<std::string> values = parse_json_lines(done.out);
    // The four lines are suite started, test started, test ok and suite ok. The check is fatal
    // because values[2] is read next.
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[2], R"({"type":"test","name":"tests::amp_block_layouts_are_bijections",)"
                         R"("event":"ok"})");
    // The run's duration is a bare number even without timing options.
    EXPECT_EQ(jq_raw(R"(select(.type == "suite" and .event == "ok") | .exec_time >= 0)", done.out),
              "true\n");
  }
}

TEST(JsonReport, ListingOfTheRealExecutable) {
  const Completed done = run_json("vesk-gemm-e2e", {"--list"});
  EXPECT_EQ(done.out, golden("json_listing.txt"));
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(done.status, 0);

  EXPECT_EQ(parse_json_lines(done.out).size(), 3u);
  // Only the types are compared here. @csv puts quotes around strings, hence the escaped quotes in
  // the expected text.
  EXPECT_EQ(jq_raw(R"(select(.event == "discovered") | [.ignore, .start_line] | map(type) | @csv)",
                   done.out),
            "\"boolean\",\"number\"\n");
  EXPECT_EQ(text_at_listed_positions(done.out),
            std::vector<std::string>{"amp_block_layouts_are_bijections"});
}

TEST(JsonReport, RunStartCarriesTheShuffleSeed) {
  const Completed done = run_json("vesk-gemm-e2e", {"--shuffle-seed", "18446744073709551615"});
  // The seed is 2^64 - 1, the largest unsigned 64-bit value. It is compared as raw text, since a
  // reader that keeps numbers as doubles cannot hold it exactly.
  EXPECT_EQ(lines_of(done.out).front(),
            R"({ "type": "suite", "event": "started", "test_count": 1, )"
            R"("shuffle_seed": 18446744073709551615 })");
  EXPECT_EQ(parse_json_lines(done.out).size(), 4u);
  EXPECT_EQ(done.status, 0);
}

TEST(JsonReport, EveryOutcomeOfTheFixture) {
  const struct {
    std::vector<std::string> args;
    const char* golden_file;
  } cases[] = {
      {{"--test-threads=1"}, "json_fixture_run.txt"},
      {{"--test-threads=1", "--show-output"}, "json_fixture_run_show_output.txt"},
  };
  for (const auto& c : cases) {
    const Completed done = run_json("vesk-runner-fixture", c.args);
    EXPECT_EQ(mask_thread_ids(mask_json_exec_times(done.out)), golden(c.golden_file))
        << c.golden_file;
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.status, 101);

    // 17 started events, 17 results and the suite's first and last lines make 36; ignored tests
    // have a started event too.
    EXPECT_EQ(parse_json_lines(done.out).size(), 36u);
    // Read back, the escaped names are the table's names byte for byte.
    EXPECT_EQ(jq_raw(R"(select(.type == "test" and .event == "started") | .name)", done.out),
              joined_lines(fixture_names));
    // The last newline comes from jq's raw output; the captured text ends after "boom". The
    // backtrace hint is absent because child_thread_output fails earlier in the same process and
    // takes it.
    EXPECT_EQ(
        mask_thread_ids(jq_raw(R"(select(.name == "fixture::fails" and .event != "started") | )"
                               R"(.stdout)",
                               done.out)),
        "about to fail\n"
        "\n"
        "thread 'fixture::fails' ({tid}) panicked at "
        "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:31:18:\n"
        "boom\n"
        "\n");
    // The name matches both the started event and the result; "// empty" drops the one that has no
    // message.
    EXPECT_EQ(
        jq_raw(R"(select(.name == "fixture::should_panic_wrong_message") | .message // empty)",
               done.out),
        "panic did not contain expected string\n"
        "      panic message: \"haystack\"\n"
        " expected substring: \"needle\"\n");
    // 9 passed, 6 failed and 2 ignored add up to the 17 tests.
    EXPECT_EQ(jq_raw(R"(select(.type == "suite" and .event == "failed") | )"
                     R"([.passed, .failed, .ignored, .measured, .filtered_out] | @csv)",
                     done.out),
              "9,6,2,0,0\n");
  }
}

TEST(JsonReport, ListingOfTheFixture) {
  const Completed done = run_json("vesk-runner-fixture", {"--list"});
  EXPECT_EQ(done.out, golden("json_fixture_listing.txt"));
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(done.status, 0);

  EXPECT_EQ(parse_json_lines(done.out).size(), 19u);
  EXPECT_EQ(jq_raw(R"(select(.event == "discovered") | .name)", done.out),
            joined_lines(fixture_names));
  EXPECT_EQ(
      text_at_listed_positions(done.out),
      (std::vector<std::string>{
          "doc_pack_line_10", "child_thread_output", "fails", "ignored", "ignored_with_message",
          "passes", "prints_and_passes", "returns_status", "should_panic",
          "should_panic_but_returns", "should_panic_non_text", "should_panic_substring",
          "should_panic_wrong_message", "sleeps", "weird_name", "integration_case", "top_level"}));
}

TEST(JsonReport, UncapturedOutputFallsOnlyBetweenEventLines) {
  const std::vector<std::string> printed = {"parent", "child", "about to fail",
                                            "hello from a passing test"};
  const Completed done = run_json("vesk-runner-fixture", {"--no-capture", "--test-threads=4"});
  EXPECT_EQ(done.status, 101);
  std::string events;
  std::vector<std::string> seen;
  for (const std::string& line : lines_of(done.out)) {
    // Only a whole line counts as printed text. Output glued to an event would match nothing here,
    // go into events and upset the checks on both lists.
    if (std::find(printed.begin(), printed.end(), line) != printed.end()) {
      seen.push_back(line);
    } else {
      events.append(line).append("\n");
    }
  }
  // Four threads may print in any order, so the lines are sorted before comparing. A line missing
  // or printed twice still fails.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"about to fail", "child", "hello from a passing test",
                                            "parent"}));
  EXPECT_EQ(parse_json_lines(events).size(), 36u) << done.out;
  // Nothing was captured, so no result carries output.
  EXPECT_EQ(jq_raw("select(has(\"stdout\")) | .name", events), "");
}

}  // namespace
