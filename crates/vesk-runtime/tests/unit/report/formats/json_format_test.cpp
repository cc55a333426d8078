// The json report and listing: one complete event line per write, members in
// their fixed order, optional members only where they apply.
#include "test_runner/report/formats/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_test_support.hpp"

namespace vesk::test_runner {
namespace {

using namespace std::chrono_literals;
using format_tests::entry_named;
using format_tests::RecordingSink;
using format_tests::result_of;

// Drives the json formatter and the json listing by hand and compares the recorded writes with
// exact text. A full run goes from run_start through the test events to run_end, with the counts
// kept in run.state, while a listing ends with counts that the caller hands over. Each element of
// an expected vector is one write, so the tests fix where the output is split as well as its
// bytes. The entry built here serves both a run and a listing; its source position appears in the
// listing but not in the run.
TestEntry layout_test_entry() {
  TestEntry entry = entry_named("tests::amp_block_layouts_are_bijections", TestKind::unclassified);
  entry.source_file = "crates/vesk-runtime/src/bin/vesk-gemm-e2e.cpp";
  entry.start_line = 27;
  entry.start_column = 6;
  entry.end_line = 27;
  entry.end_column = 38;
  return entry;
}

// Colour never reaches the json format, even when it is on.
struct JsonRun : format_tests::FormatRun {
  // The palette uses visible markers such as <R> in place of real colour sequences, so a colour
  // that slipped into a line would break the exact comparison and be easy to spot.
  explicit JsonRun(bool show_output = false)
      : FormatRun(make_json_formatter, show_output,
                  Palette::from_sequences(8, "<R>", "<G>", "<Y>", "<C>", "<0>")) {}
};

TEST(JsonFormat, PassingRunOfTheLayoutTestIsFourLines) {
  JsonRun run;
  const TestEntry entry = layout_test_entry();
  run.state.total = 1;
  run.format->run_start(1, std::nullopt);
  run.format->test_start(entry);
  // The passed count of 1 in the closing line comes from this call, since the test sets just the
  // total and the duration itself.
  format_tests::deliver(*run.format, run.state, result_of(entry, OutcomeKind::passed));
  // Durations are printed in seconds, so 12 milliseconds must appear as 0.012.
  run.state.duration = 12ms;
  EXPECT_TRUE(run.format->run_end(run.state));

  // The started event puts the event before the name, while the result puts the name first.
  // Consumers that match text see this order, so it is compared as it stands.
  const std::vector<std::string> expected = {
      "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 1 }\n",
      "{ \"type\": \"test\", \"event\": \"started\", \"name\": "
      "\"tests::amp_block_layouts_are_bijections\" }\n",
      "{ \"type\": \"test\", \"name\": \"tests::amp_block_layouts_are_bijections\", "
      "\"event\": \"ok\" }\n",
      "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 1, \"failed\": 0, \"ignored\": 0, "
      "\"measured\": 0, \"filtered_out\": 0, \"exec_time\": 0.012 }\n",
  };
  EXPECT_EQ(run.sink.writes, expected);
}

TEST(JsonFormat, ListingOfTheLayoutTestIsThreeLines) {
  RecordingSink sink;
  OutputWriter out(sink);
  const auto format = make_json_listing(out);
  format->listing_start();
  format->listed_test(layout_test_entry(), ListingType::test);
  // The entry is not ignored, yet the listing still prints ignore as false with an empty
  // ignore_message; those members are not left out as they are in results.
  format->listing_end(ListingCounts{1, 0, 0});

  const std::vector<std::string> expected = {
      "{ \"type\": \"suite\", \"event\": \"discovery\" }\n",
      "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": "
      "\"tests::amp_block_layouts_are_bijections\", \"ignore\": false, \"ignore_message\": \"\", "
      "\"source_path\": \"crates/vesk-runtime/src/bin/vesk-gemm-e2e.cpp\", \"start_line\": 27, "
      "\"start_col\": 6, \"end_line\": 27, \"end_col\": 38 }\n",
      "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 1, \"benchmarks\": 0, "
      "\"total\": 1, \"ignored\": 0 }\n",
  };
  EXPECT_EQ(sink.writes, expected);
}

TEST(JsonFormat, ListingShowsIgnoreFieldsAndBenchmarks) {
  RecordingSink sink;
  OutputWriter out(sink);
  const auto format = make_json_listing(out);
  TestEntry ignored = entry_named("fixture::ignored_with_message");
  ignored.ignore = true;
  // The quotes inside the message must come out with backslashes, or they would end the JSON
  // string early.
  ignored.ignore_message = "needs an \"accelerator\"";
  ignored.source_file = "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp";
  ignored.start_line = 40;
  ignored.start_column = 9;
  ignored.end_line = 40;
  ignored.end_column = 37;
  // The printed type follows this second argument: the entry is listed as a benchmark because the
  // caller says so.
  format->listed_test(ignored, ListingType::benchmark);
  // The three numbers are tests, benchmarks and ignored. The total is 3 + 2 = 5, and the ignored
  // one is not added again. The counts are printed as given, not tallied from the single entry
  // listed above.
  format->listing_end(ListingCounts{3, 2, 1});

  const std::vector<std::string> expected = {
      "{ \"type\": \"benchmark\", \"event\": \"discovered\", \"name\": "
      "\"fixture::ignored_with_message\", \"ignore\": true, \"ignore_message\": \"needs an "
      "\\\"accelerator\\\"\", \"source_path\": "
      "\"crates/vesk-runtime/tests/fixtures/runner_fixture.cpp\", \"start_line\": 40, "
      "\"start_col\": 9, \"end_line\": 40, \"end_col\": 37 }\n",
      "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 3, \"benchmarks\": 2, "
      "\"total\": 5, \"ignored\": 1 }\n",
  };
  EXPECT_EQ(sink.writes, expected);
}

TEST(JsonFormat, ResultMembersFollowTheOutcome) {
  const TestEntry plain = entry_named("fixture::case");
  TestEntry ignored_with_message = entry_named("fixture::ignored_with_message");
  ignored_with_message.ignore = true;
  ignored_with_message.ignore_message = "needs an accelerator";

  // Output appears for a failed test even when show_output is false, for a passed test when
  // show_output is true, and in neither case when it is empty. The message of a failure comes from
  // the result, while that of an ignored test comes from its entry. When present, exec_time comes
  // before stdout, and stdout before message or reason.
  const struct {
    const char* label;
    CompletedTest result;
    bool show_output;
    // Holds the line without its newline, which is added at the comparison. Times drop needless
    // decimals: 1500 ms gives 1.5, 120 s gives 120 and 4 ms gives 0.004. In the last case the byte
    // C3 starts a sequence that the bracket does not continue, so it alone becomes the replacement
    // character and the bracket stays.
    std::string expected;
  } cases[] = {
      {"passed with output, output hidden", result_of(plain, OutcomeKind::passed, "hello\n"), false,
       R"({ "type": "test", "name": "fixture::case", "event": "ok" })"},
      {"passed with output, output shown", result_of(plain, OutcomeKind::passed, "hello\n"), true,
       R"({ "type": "test", "name": "fixture::case", "event": "ok", "stdout": "hello\n" })"},
      {"passed without output, output shown", result_of(plain, OutcomeKind::passed), true,
       R"({ "type": "test", "name": "fixture::case", "event": "ok" })"},
      {"failed with output", result_of(plain, OutcomeKind::failed, "about to fail\n"), false,
       R"({ "type": "test", "name": "fixture::case", "event": "failed", "stdout": "about to fail\n" })"},
      {"failed without output", result_of(plain, OutcomeKind::failed), false,
       R"({ "type": "test", "name": "fixture::case", "event": "failed" })"},
      {"failed with a message",
       result_of(plain, OutcomeKind::failed_with_message, "", std::nullopt,
                 "panic did not contain expected string\n      panic message: \"haystack\""),
       false,
       R"({ "type": "test", "name": "fixture::case", "event": "failed", "message": "panic did not contain expected string\n      panic message: \"haystack\"" })"},
      {"ignored without a message", result_of(plain, OutcomeKind::ignored), false,
       R"({ "type": "test", "name": "fixture::case", "event": "ignored" })"},
      {"ignored with a message", result_of(ignored_with_message, OutcomeKind::ignored), false,
       R"({ "type": "test", "name": "fixture::ignored_with_message", "event": "ignored", "message": "needs an accelerator" })"},
      {"passed with a time", result_of(plain, OutcomeKind::passed, "", 1500ms), false,
       R"({ "type": "test", "name": "fixture::case", "event": "ok", "exec_time": 1.5 })"},
      {"time failure", result_of(plain, OutcomeKind::time_failed, "late\n", 120s), false,
       R"({ "type": "test", "name": "fixture::case", "event": "failed", "exec_time": 120, "stdout": "late\n", "reason": "time limit exceeded" })"},
      {"failed with a time and a message",
       result_of(plain, OutcomeKind::failed_with_message, "x", 4ms, "m"), true,
       R"({ "type": "test", "name": "fixture::case", "event": "failed", "exec_time": 0.004, "stdout": "x", "message": "m" })"},
      {"output that is not UTF-8", result_of(plain, OutcomeKind::failed, "bad \xc3(\x1b"), false,
       "{ \"type\": \"test\", \"name\": \"fixture::case\", \"event\": \"failed\", \"stdout\": "
       "\"bad \xef\xbf\xbd(\\u001b\" }"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh run, because show_output is fixed at construction and the recorded
    // writes must start empty.
    JsonRun run(c.show_output);
    run.format->test_result(c.result, run.state);
    // Stops before the first element is read if nothing was written, and also proves that the line
    // went out in one piece.
    ASSERT_EQ(run.sink.writes.size(), 1u) << c.label;
    EXPECT_EQ(run.sink.writes[0], c.expected + "\n") << c.label;
  }
}

TEST(JsonFormat, EscapesNamesInEveryTestEvent) {
  JsonRun run;
  // The name mixes characters that JSON must escape with some that it may leave alone. The space
  // after \x1b also ends that hex escape, which would otherwise take in any hex digits that
  // follow.
  const TestEntry weird = entry_named("fixture::weird \"name\"\t\x1b \xc3\xa9/&<>");
  run.format->test_start(weird);
  // A long-running notice is printed as a timeout event, but it does not settle the test: the
  // result that follows can still be ok.
  run.format->long_running(weird);
  run.format->test_result(result_of(weird, OutcomeKind::passed), run.state);
  const std::string name = "\"fixture::weird \\\"name\\\"\\t\\u001b \xc3\xa9/&<>\"";
  const std::vector<std::string> expected = {
      "{ \"type\": \"test\", \"event\": \"started\", \"name\": " + name + " }\n",
      "{ \"type\": \"test\", \"event\": \"timeout\", \"name\": " + name + " }\n",
      "{ \"type\": \"test\", \"name\": " + name + ", \"event\": \"ok\" }\n",
  };
  EXPECT_EQ(run.sink.writes, expected);
}

TEST(JsonFormat, FailingRunWithShuffleSeed) {
  JsonRun run;
  run.state.total = 2;
  // A seed adds the shuffle_seed member to the started line; the passing run above gives nullopt
  // and has no such member.
  run.format->run_start(2, 1234567890123ull);
  format_tests::deliver(*run.format, run.state,
                        result_of(entry_named("a::fails"), OutcomeKind::failed));
  format_tests::deliver(*run.format, run.state,
                        result_of(entry_named("b::ignored"), OutcomeKind::ignored));
  // Filtered tests are reported on their own and are not part of test_count, which stays at 2.
  run.state.filtered_out = 15;
  // One nanosecond past 1.5 seconds must survive as 1.500000001, so rounding to milliseconds or
  // microseconds would fail here.
  run.state.duration = 1'500'000'001ns;
  // The single failure makes run_end return false and the suite event read failed. The ignored
  // test is counted separately and is not a failure.
  EXPECT_FALSE(run.format->run_end(run.state));

  const std::vector<std::string> expected = {
      "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 2, \"shuffle_seed\": "
      "1234567890123 }\n",
      "{ \"type\": \"test\", \"name\": \"a::fails\", \"event\": \"failed\" }\n",
      "{ \"type\": \"test\", \"name\": \"b::ignored\", \"event\": \"ignored\" }\n",
      "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 0, \"failed\": 1, \"ignored\": 1, "
      "\"measured\": 0, \"filtered_out\": 15, \"exec_time\": 1.500000001 }\n",
  };
  EXPECT_EQ(run.sink.writes, expected);
}

}  // namespace
}  // namespace vesk::test_runner
