// Execution times end to end: the threshold variables, a test over its
// critical time in every format and in the log file, and the time suffixes.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "expect.hpp"
#include "external_tools.hpp"
#include "process.hpp"
#include "time_masks.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::mask_json_exec_times;
using vesk::e2e::mask_junit_times;
using vesk::e2e::mask_time_suffixes;
using vesk::e2e::masked;
using vesk::e2e::read_file;
using vesk::e2e::run;
using vesk::e2e::ScratchFile;

// fixture::sleeps sleeps 150 ms, over the unit kind's default critical time
// of 100 ms; every time measured for it is at least the sleep.
constexpr double sleep_seconds = 0.150;

// Compared with the whole of stderr, so one more byte there fails the tests that use it. It has no
// line end because the expected output has none.
const std::string logfile_warning = "warning: `--logfile` is deprecated";

// Both parameters are copies, so the additions below never reach the caller. For example,
// {"--ensure-time", "-q"} runs as "-Z unstable-options --ensure-time -q".
Completed run_timed(const std::string& program, std::vector<std::string> args,
                    Invocation::Environment env = {}) {
  // Inserted at the front, so the pair stays together and the caller's own arguments, name filters
  // included, keep their order behind it.
  args.insert(args.begin(), {"-Z", "unstable-options"});
  // Set after the caller's variables are taken over, so it replaces a value given for the same
  // name.
  env["VESK_TEST_EXPERIMENTAL"] = "1";
  return run({program, args, env});
}

// The location a failure report names, which is the runner's own business.
std::string mask_location(const std::string& text) {
  static const std::regex location("panicked at [^\n]+:[0-9]+:[0-9]+:\n");
  // The match took the line end with it, so the replacement writes one back; otherwise the message
  // would join this line.
  return std::regex_replace(text, location, "panicked at {location}:\n");
}

// Bad limits end the run with a panic on the main thread. Stdout stays empty, without even the
// "running" line, and stderr holds just the panic report.
TEST(TimingReport, MalformedThresholdStopsTheRunBeforeAnyReport) {
  // The messages show how a value is read. It is split at the first comma, so "500,2000,3000"
  // leaves "2000,3000" as the second number. Blanks are not trimmed, so " 500" is refused and puts
  // two spaces after "got". "2000,500" has two good numbers, but the warn time exceeds the
  // critical one.
  const struct {
    Invocation::Environment env;
    // The panic text alone; the check below wraps it in the thread line before it and the
    // backtrace note after it.
    const char* message;
  } cases[] = {
      {{{"VESK_TEST_TIME_UNIT", "500"}},
       "Duration variable VESK_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but "
       "got 500"},
      {{{"VESK_TEST_TIME_UNIT", "2000,500"}},
       "Test execution warn time should be less or equal to the critical time"},
      {{{"VESK_TEST_TIME_UNIT", "500,2000,3000"}},
       "Duration value in variable VESK_TEST_TIME_UNIT is expected to be a number, but got "
       "2000,3000"},
      {{{"VESK_TEST_TIME_UNIT", " 500,2000"}},
       "Duration value in variable VESK_TEST_TIME_UNIT is expected to be a number, but got  500"},
      {{{"VESK_TEST_TIME_INTEGRATION", "1,x"}},
       "Duration value in variable VESK_TEST_TIME_INTEGRATION is expected to be a number, but got "
       "x"},
      // Read in the order unit, integration, documentation: the first bad one speaks.
      {{{"VESK_TEST_TIME_DOCTEST", "9"}, {"VESK_TEST_TIME_UNIT", "-1,2"}},
       "Duration value in variable VESK_TEST_TIME_UNIT is expected to be a number, but got -1"},
      {{{"VESK_TEST_TIME_UNIT", "1,2"}, {"VESK_TEST_TIME_DOCTEST", "9"}},
       "Duration variable VESK_TEST_TIME_DOCTEST expected to have 2 numbers separated by comma, "
       "but got 9"},
  };
  for (const auto& c : cases) {
    // The real test is of the unclassified kind and never uses these limits;
    // they are checked all the same.
    for (const char* option : {"--report-time", "--ensure-time"}) {
      // Both options must read the variables, though --report-time alone does not fail a slow
      // test.
      const Completed done = run_timed("vesk-gemm-e2e", {option}, c.env);
      EXPECT_EQ(done.out, "") << c.message;
      // The whole of stderr is compared, with the thread id and the location masked, so a second
      // message or a missing note also fails here.
      EXPECT_EQ(mask_location(masked(done.err)),
                std::string("\n"
                            "thread 'main' ({tid}) panicked at {location}:\n") +
                    c.message +
                    "\nnote: run with `VESK_BACKTRACE=1` environment variable to display a "
                    "backtrace\n");
      // A run with failing tests exits with 101 too, so it is the empty stdout that tells the two
      // apart.
      EXPECT_EQ(done.status, 101);
    }
  }
}

// Accepted values and edge cases: equal limits ("500,500") are in order, a leading plus sign is
// allowed, and a malformed value does no harm when no timing option is given.
TEST(TimingReport, WellFormedThresholdsOrNoTimingLetTheRunGoOn) {
  const std::string timed =
      "\n"
      "running 1 test\n"
      "test tests::amp_block_layouts_are_bijections ... ok <{S}s>\n"
      "\n"
      "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in "
      "{S}s\n"
      "\n";
  // Differs from the timed text just in lacking " <{S}s>". The same masking runs on both, so a
  // time suffix that appeared without a timing option would show up as "{S}" and fail the
  // comparison.
  const std::string untimed =
      "\n"
      "running 1 test\n"
      "test tests::amp_block_layouts_are_bijections ... ok\n"
      "\n"
      "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in "
      "{S}s\n"
      "\n";
  const struct {
    std::vector<std::string> args;
    Invocation::Environment env;
    // A reference to one of the two strings above, which must therefore be declared before this
    // array and outlive it.
    const std::string& expected;
  } cases[] = {
      {{"--report-time"}, {{"VESK_TEST_TIME_UNIT", "500,500"}}, timed},
      {{"--report-time"}, {{"VESK_TEST_TIME_UNIT", "+500,+2000"}}, timed},
      // Whatever the variables say, the unclassified kind's limits are 60 and 120 seconds.
      {{"--ensure-time"},
       {{"VESK_TEST_TIME_UNIT", "0,0"},
        {"VESK_TEST_TIME_INTEGRATION", "0,0"},
        {"VESK_TEST_TIME_DOCTEST", "0,0"}},
       timed},
      // Without timing the variables are not read at all.
      {{}, {{"VESK_TEST_TIME_UNIT", "500"}}, untimed},
  };
  for (const auto& c : cases) {
    const Completed done = run_timed("vesk-gemm-e2e", c.args, c.env);
    EXPECT_EQ(mask_time_suffixes(masked(done.out)), c.expected);
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.status, 0);
  }
}

// fixture::sleeps alone on one thread, with a log file.
struct SleepsRun {
  Completed done;
  std::string log;
};

// Runs the one test and returns its output together with the log text. "sleeps" is a name filter
// without --exact and matches one of the fixture's 17 tests, hence the 16 filtered out in the
// reports.
SleepsRun run_sleeps(std::vector<std::string> args, Invocation::Environment env = {}) {
  const ScratchFile log("");
  args.insert(args.end(), {"--test-threads=1", "--logfile", log.path(), "sleeps"});
  SleepsRun result{run_timed("vesk-runner-fixture", args, env), {}};
  // Read while the ScratchFile is still in scope and kept as a string, so callers do not depend on
  // the file after this returns.
  result.log = read_file(log.path());
  return result;
}

// Shared by the format tests, since the log line is the same whatever --format or -q says. The
// ASSERT below leaves this function and not the calling test, and it needs the void return type.
void expect_time_failure_log(const std::string& log) {
  std::vector<double> seconds;
  EXPECT_EQ(mask_time_suffixes(log, &seconds),
            "failed (time limit exceeded) fixture::sleeps <{S}s>\n");
  // EXPECT_EQ above does not stop on a mismatch, so the size has to be asserted before the first
  // element is read.
  ASSERT_EQ(seconds.size(), 1u);
  // Just a lower bound: a busy machine can stretch the measured time, but it cannot fall below the
  // sleep.
  EXPECT_GE(seconds[0], sleep_seconds);
}

// The 150 ms sleep exceeds the default 100 ms critical time, so --ensure-time turns a test that
// returned normally into a failure, with exit status 101.
TEST(TimingReport, TimeFailureInThePrettyReport) {
  const SleepsRun sleeps = run_sleeps({"--ensure-time"});
  std::vector<double> seconds;
  // The section heading comes twice, first over captured output, of which there is none, then over
  // the names. The total after "finished in" does not have the suffix form, so it is not collected
  // in `seconds`.
  EXPECT_EQ(mask_time_suffixes(masked(sleeps.done.out), &seconds),
            "\n"
            "running 1 test\n"
            "test fixture::sleeps ... FAILED (time limit exceeded) <{S}s>\n"
            "\n"
            "failures (time limit exceeded):\n"
            "\n"
            "failures (time limit exceeded):\n"
            "    fixture::sleeps\n"
            "\n"
            "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 16 filtered out; "
            "finished in {S}s\n"
            "\n");
  ASSERT_EQ(seconds.size(), 1u);
  EXPECT_GE(seconds[0], sleep_seconds);
  EXPECT_EQ(sleeps.done.err, logfile_warning);
  EXPECT_EQ(sleeps.done.status, 101);
  expect_time_failure_log(sleeps.log);
}

// With -q the report gives neither the measured time nor the reason, so there is no number to
// bound here. The log check at the end is what shows that the time limit caused the failure.
TEST(TimingReport, TimeFailureInTheTerseReport) {
  const SleepsRun sleeps = run_sleeps({"--ensure-time", "-q"});
  // A failure line, and both failures headings with no name under them.
  EXPECT_EQ(masked(sleeps.done.out),
            "\n"
            "running 1 test\n"
            "fixture::sleeps --- FAILED\n"
            "\n"
            "failures:\n"
            "\n"
            "failures:\n"
            "\n"
            "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 16 filtered out; "
            "finished in {S}s\n"
            "\n");
  EXPECT_EQ(sleeps.done.err, logfile_warning);
  EXPECT_EQ(sleeps.done.status, 101);
  expect_time_failure_log(sleeps.log);
}

TEST(TimingReport, TimeFailureInTheJsonReport) {
  const SleepsRun sleeps = run_sleeps({"--ensure-time", "--format", "json"});
  std::vector<double> seconds;
  // The output is not passed through masked(): both times are "exec_time" members, and this mask
  // replaces and collects the two of them.
  EXPECT_EQ(mask_json_exec_times(sleeps.done.out, &seconds),
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 1 }\n"
            "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"fixture::sleeps\" }\n"
            "{ \"type\": \"test\", \"name\": \"fixture::sleeps\", \"event\": \"failed\", "
            "\"exec_time\": {S}, \"reason\": \"time limit exceeded\" }\n"
            "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 0, \"failed\": 1, "
            "\"ignored\": 0, \"measured\": 0, \"filtered_out\": 16, \"exec_time\": {S} }\n");
  // The numbers come in text order: first the test's time, then the suite's.
  ASSERT_EQ(seconds.size(), 2u);
  EXPECT_GE(seconds[0], sleep_seconds);
  // The suite's time spans the test it ran, so it cannot be the smaller one.
  EXPECT_GE(seconds[1], seconds[0]);
  // Parses the unmasked output, because a bare {S} is not a JSON value. The four lines are a start
  // and a result for the suite and for the test.
  EXPECT_EQ(vesk::e2e::parse_json_lines(sleeps.done.out).size(), 4u);
  EXPECT_EQ(sleeps.done.err, logfile_warning);
  EXPECT_EQ(sleeps.done.status, 101);
  expect_time_failure_log(sleeps.log);
}

// The name is split at "::" into classname "fixture" and name "sleeps", and the time failure
// becomes a failure element of type "timeout". The expected testsuite element has no time of its
// own, so one number is collected.
TEST(TimingReport, TimeFailureInTheJunitReport) {
  const SleepsRun sleeps = run_sleeps({"--ensure-time", "--format", "junit"});
  std::vector<double> seconds;
  EXPECT_EQ(mask_junit_times(sleeps.done.out, &seconds),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites>"
            "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"1\" "
            "tests=\"1\" skipped=\"0\" >"
            "<testcase classname=\"fixture\" name=\"sleeps\" time=\"{S}\">"
            "<failure type=\"timeout\"/></testcase>"
            "<system-out/><system-err/></testsuite></testsuites>\n");
  ASSERT_EQ(seconds.size(), 1u);
  EXPECT_GE(seconds[0], sleep_seconds);
  // Validated as written by the runner, before masking, so the real time value is checked as well.
  vesk::e2e::expect_valid_junit(sleeps.done.out);
  EXPECT_EQ(sleeps.done.err, logfile_warning);
  EXPECT_EQ(sleeps.done.status, 101);
  expect_time_failure_log(sleeps.log);
}

// The sleeping test is of the unit kind. With the unit limits raised to 1000 and 2000 ms, its 150
// ms pass; with just the other two kinds raised, the default 100 ms still applies and it fails.
TEST(TimingReport, OnlyTheTestKindsOwnLimitsDecide) {
  const struct {
    Invocation::Environment env;
    // Ends in a line feed, so the match also proves that nothing follows the time suffix.
    const char* line;
    int status;
  } cases[] = {
      {{{"VESK_TEST_TIME_UNIT", "1000,2000"}}, "test fixture::sleeps ... ok <{S}s>\n", 0},
      {{{"VESK_TEST_TIME_INTEGRATION", "1000,2000"}, {"VESK_TEST_TIME_DOCTEST", "1000,2000"}},
       "test fixture::sleeps ... FAILED (time limit exceeded) <{S}s>\n",
       101},
  };
  for (const auto& c : cases) {
    const SleepsRun sleeps = run_sleeps({"--ensure-time"}, c.env);
    const std::string out = mask_time_suffixes(sleeps.done.out);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(sleeps.done.status, c.status);
  }
}

// One test panics and one is too slow. Each is listed in its own section, but both count in "2
// failed"; the two filters leave 15 of 17 tests out.
TEST(TimingReport, TimeFailureSectionFollowsTheFailuresSection) {
  const Completed done = run_timed(
      "vesk-runner-fixture", {"--ensure-time", "--test-threads=1", "fixture::fails", "sleeps"});
  // The panic location is compared as it stands, so moving the failing line in runner_fixture.cpp
  // means changing 31:18 here.
  EXPECT_EQ(mask_time_suffixes(masked(done.out)),
            "\n"
            "running 2 tests\n"
            "test fixture::fails ... FAILED <{S}s>\n"
            "test fixture::sleeps ... FAILED (time limit exceeded) <{S}s>\n"
            "\n"
            "failures:\n"
            "\n"
            "---- fixture::fails stdout ----\n"
            "about to fail\n"
            "\n"
            "thread 'fixture::fails' ({tid}) panicked at "
            "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:31:18:\n"
            "boom\n"
            "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n"
            "\n"
            "\n"
            "failures:\n"
            "    fixture::fails\n"
            "\n"
            "failures (time limit exceeded):\n"
            "\n"
            "failures (time limit exceeded):\n"
            "    fixture::sleeps\n"
            "\n"
            "test result: FAILED. 0 passed; 2 failed; 0 ignored; 0 measured; 15 filtered out; "
            "finished in {S}s\n"
            "\n");
  EXPECT_EQ(done.status, 101);
}

// Runs all 17 fixture tests on one thread, which fixes the order of the report, of the log and of
// the collected times.
TEST(TimingReport, ReportTimeSuffixesEveryTestThatRan) {
  const ScratchFile log("");
  const Completed done = run_timed("vesk-runner-fixture",
                                   {"--report-time", "--test-threads=1", "--logfile", log.path()});
  std::vector<double> seconds;
  // Masks the complete output, although the next check compares just the part before the failure
  // details; the times are therefore counted over the whole report.
  const std::string out = mask_time_suffixes(masked(done.out), &seconds);
  // Over its critical time, but only reported: the sleeping test still passes.
  EXPECT_EQ(out.substr(0, out.find("\nfailures:\n")),
            "\n"
            "running 17 tests\n"
            "test doc/src/lib.cpp - pack (line 10) ... ok <{S}s>\n"
            "test fixture::child_thread_output ... FAILED <{S}s>\n"
            "test fixture::fails ... FAILED <{S}s>\n"
            "test fixture::ignored ... ignored\n"
            "test fixture::ignored_with_message ... ignored, needs an accelerator\n"
            "test fixture::passes ... ok <{S}s>\n"
            "test fixture::prints_and_passes ... ok <{S}s>\n"
            "test fixture::returns_status ... FAILED <{S}s>\n"
            "test fixture::should_panic - should panic ... ok <{S}s>\n"
            "test fixture::should_panic_but_returns - should panic ... FAILED <{S}s>\n"
            "test fixture::should_panic_non_text - should panic ... FAILED <{S}s>\n"
            "test fixture::should_panic_substring - should panic ... ok <{S}s>\n"
            "test fixture::should_panic_wrong_message - should panic ... FAILED <{S}s>\n"
            "test fixture::sleeps ... ok <{S}s>\n"
            "test fixture::weird \"name\"\t\x1b é/&<> ... ok <{S}s>\n"
            "test integration_case ... ok <{S}s>\n"
            "test top_level ... ok <{S}s>\n");
  // 9 passed, 6 failed and 2 ignored add up to the 17 tests.
  EXPECT_NE(out.find("\ntest result: FAILED. 9 passed; 6 failed; 2 ignored; 0 measured; 0 "
                     "filtered out; finished in {S}s\n\n"),
            std::string::npos);
  // 17 tests less the 2 ignored ones, which have no time suffix.
  ASSERT_EQ(seconds.size(), 15u);
  // Index 11 is fixture::sleeps: of the 13 lines before the sleeping test's own, the 2 ignored
  // ones have no number, leaving 11 at indexes 0 to 10. A fixture test added ahead of it shifts
  // this index.
  EXPECT_GE(seconds[11], sleep_seconds);
  EXPECT_EQ(done.err, logfile_warning);
  EXPECT_EQ(done.status, 101);

  // The log puts the outcome before the name, and a failure's reason stands between them, even
  // over several lines. The name and time then follow the reason's last line. The 59:12 here is
  // tied to runner_fixture.cpp as well.
  EXPECT_EQ(mask_time_suffixes(read_file(log.path())),
            "ok doc/src/lib.cpp - pack (line 10) <{S}s>\n"
            "failed fixture::child_thread_output <{S}s>\n"
            "failed fixture::fails <{S}s>\n"
            "ignored fixture::ignored\n"
            "ignored: needs an accelerator fixture::ignored_with_message\n"
            "ok fixture::passes <{S}s>\n"
            "ok fixture::prints_and_passes <{S}s>\n"
            "failed fixture::returns_status <{S}s>\n"
            "ok fixture::should_panic <{S}s>\n"
            "failed: test did not panic as expected at "
            "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:59:12 "
            "fixture::should_panic_but_returns <{S}s>\n"
            "failed: expected panic with string value,\n"
            " found non-string value: `int`\n"
            "     expected substring: \"needle\" fixture::should_panic_non_text <{S}s>\n"
            "ok fixture::should_panic_substring <{S}s>\n"
            "failed: panic did not contain expected string\n"
            "      panic message: \"haystack\"\n"
            " expected substring: \"needle\" fixture::should_panic_wrong_message <{S}s>\n"
            "ok fixture::sleeps <{S}s>\n"
            "ok fixture::weird \"name\"\t\x1b é/&<> <{S}s>\n"
            "ok integration_case <{S}s>\n"
            "ok top_level <{S}s>\n");
}

// The first jq filter selects the violators: a result is picked when having a time equals being
// ignored, that is, a test that ran without a time or an ignored one with a time. Empty output
// therefore means that none was found.
TEST(TimingReport, MachineReadableFormatsCarryTheTimesOfTestsThatRan) {
  const Completed json =
      run_timed("vesk-runner-fixture", {"--report-time", "--format", "json", "--test-threads=1"});
  // 17 tests with a start and a result line each make 34, and the suite's own two lines make 36.
  EXPECT_EQ(vesk::e2e::parse_json_lines(json.out).size(), 36u);
  // Every result of a test that ran has a time; an ignored one has none.
  EXPECT_EQ(vesk::e2e::jq_raw(R"(select(.type == "test" and .event != "started") | )"
                              R"(select(has("exec_time") == (.event == "ignored")) | .name)",
                              json.out),
            "");
  // jq prints one line per selected event, so a missing "ok" result gives empty output and fails
  // just as a time below 0.15 does.
  EXPECT_EQ(vesk::e2e::jq_raw(R"(select(.name == "fixture::sleeps" and .event == "ok") | )"
                              R"(.exec_time >= 0.15)",
                              json.out),
            "true\n");

  const Completed junit = run_timed("vesk-runner-fixture", {"--report-time", "--format", "junit",
                                                            "--test-threads=1", "--skip", "weird"});
  std::vector<double> seconds;
  // Called for the numbers alone; the masked text is dropped.
  mask_junit_times(junit.out, &seconds);
  // 17 tests less the skipped one and the 2 ignored ones.
  ASSERT_EQ(seconds.size(), 14u);
  // The index is the same as in the pretty report, because the skipped test comes after
  // fixture::sleeps.
  EXPECT_GE(seconds[11], sleep_seconds);  // fixture::sleeps
  vesk::e2e::expect_valid_junit(junit.out);
}

}  // namespace
