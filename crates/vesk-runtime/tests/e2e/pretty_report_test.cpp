// The default report end to end: both report shapes of the real executable,
// every outcome through the fixture, capture, and output errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "expect.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::masked;
using vesk::e2e::run;
using vesk::e2e::StdoutMode;

// Runs the vesk executables with the default report format and compares their output, status and
// error text with literal reports. Thread ids and durations are masked first, since they change
// from run to run. The long fixture report serves twice: whole for the run on one thread, and by
// its ending for the run on four, where the order of results is not fixed. Later tests switch
// capture, backtraces and filters, and the last ones change what standard output is connected to,
// to see how the runner copes with failing, slow or absent output.
const std::string passing_report =
    "\n"
    "running 1 test\n"
    "test tests::amp_block_layouts_are_bijections ... ok\n"
    "\n"
    "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in "
    "{S}s\n"
    "\n";

// The thread count is left to the default, given by flag in both spellings, and given by
// environment variable. One test on eight threads must still give the same report as on one.
TEST(PrettyReport, PassingRunIsTheSameWithAnyThreadCount) {
  const std::vector<Invocation> invocations = {
      {"vesk-gemm-e2e", {}, {}},
      {"vesk-gemm-e2e", {"--test-threads=1"}, {}},
      {"vesk-gemm-e2e", {"--test-threads", "8"}, {}},
      {"vesk-gemm-e2e", {}, {{"VESK_TEST_THREADS", "1"}}},
      {"vesk-gemm-e2e", {}, {{"VESK_TEST_THREADS", "3"}}},
  };
  for (const Invocation& invocation : invocations) {
    const Completed done = run(invocation);
    EXPECT_EQ(masked(done.out), passing_report);
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.status, 0);
  }
}

// With a single test the failure is the first report whatever the thread count, so the hint is
// expected in both runs. The blank line under the "stdout" heading belongs to the captured report,
// which starts with a newline.
TEST(PrettyReport, FailingSizeCheckReportsTheCapturedFailure) {
  for (const char* threads : {"--test-threads=1", "--test-threads=2"}) {
    const Completed done = run({"vesk-broken-layout", {threads}, {}});
    EXPECT_EQ(masked(done.out),
              "\n"
              "running 1 test\n"
              "test tests::amp_block_layouts_are_bijections ... FAILED\n"
              "\n"
              "failures:\n"
              "\n"
              "---- tests::amp_block_layouts_are_bijections stdout ----\n"
              "\n"
              "thread 'tests::amp_block_layouts_are_bijections' ({tid}) panicked at "
              "crates/vesk-runtime/src/blocked_data/bijection_check.hpp:56:16:\n"
              "assertion `left == right` failed\n"
              "  left: 4095\n"
              " right: 4096\n"
              "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n"
              "\n"
              "\n"
              "failures:\n"
              "    tests::amp_block_layouts_are_bijections\n"
              "\n"
              "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; "
              "finished in {S}s\n"
              "\n");
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.status, 101);
  }
}

// Every outcome row, one thread, capture on; the hint stands in the first
// report of the process only.
const std::string fixture_report =
    "\n"
    "running 17 tests\n"
    "test doc/src/lib.cpp - pack (line 10) ... ok\n"
    "test fixture::child_thread_output ... FAILED\n"
    "test fixture::fails ... FAILED\n"
    "test fixture::ignored ... ignored\n"
    "test fixture::ignored_with_message ... ignored, needs an accelerator\n"
    "test fixture::passes ... ok\n"
    "test fixture::prints_and_passes ... ok\n"
    "test fixture::returns_status ... FAILED\n"
    "test fixture::should_panic - should panic ... ok\n"
    "test fixture::should_panic_but_returns - should panic ... FAILED\n"
    "test fixture::should_panic_non_text - should panic ... FAILED\n"
    "test fixture::should_panic_substring - should panic ... ok\n"
    "test fixture::should_panic_wrong_message - should panic ... FAILED\n"
    "test fixture::sleeps ... ok\n"
    "test fixture::weird \"name\"\t\x1b é/&<> ... ok\n"
    "test integration_case ... ok\n"
    "test top_level ... ok\n"
    "\n"
    "failures:\n"
    "\n"
    "---- fixture::child_thread_output stdout ----\n"
    "parent\n"
    "child\n"
    "\n"
    "thread 'fixture::child_thread_output' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:26:18:\n"
    "child done\n"
    "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n"
    "\n"
    "---- fixture::fails stdout ----\n"
    "about to fail\n"
    "\n"
    "thread 'fixture::fails' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:31:18:\n"
    "boom\n"
    "\n"
    "---- fixture::should_panic_but_returns stdout ----\n"
    "note: test did not panic as expected at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:59:12\n"
    "---- fixture::should_panic_non_text stdout ----\n"
    "\n"
    "thread 'fixture::should_panic_non_text' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:64:29:\n"
    "a failure value of type `int`\n"
    "note: expected panic with string value,\n"
    " found non-string value: `int`\n"
    "     expected substring: \"needle\"\n"
    "---- fixture::should_panic_wrong_message stdout ----\n"
    "\n"
    "thread 'fixture::should_panic_wrong_message' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:73:18:\n"
    "haystack\n"
    "note: panic did not contain expected string\n"
    "      panic message: \"haystack\"\n"
    " expected substring: \"needle\"\n"
    "\n"
    "failures:\n"
    "    fixture::child_thread_output\n"
    "    fixture::fails\n"
    "    fixture::returns_status\n"
    "    fixture::should_panic_but_returns\n"
    "    fixture::should_panic_non_text\n"
    "    fixture::should_panic_wrong_message\n"
    "\n"
    "test result: FAILED. 9 passed; 6 failed; 2 ignored; 0 measured; 0 filtered out; finished "
    "in {S}s\n"
    "\n";

// 9 passed, 6 failed and 2 ignored make the 17 tests. One thread makes child_thread_output the
// first to fail, so the hint stands in its section. returns_status is in the list of failures but
// has no output section, because it printed nothing. Sections that end in a should-panic note are
// followed directly by the next heading, without the blank line that follows the others.
TEST(PrettyReport, EveryOutcomeOfTheFixture) {
  const Completed done = run({"vesk-runner-fixture", {"--test-threads=1"}, {}});
  EXPECT_EQ(masked(done.out), fixture_report);
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(done.status, 101);
}

TEST(PrettyReport, SeveralThreadsReportEveryTestAndTheHintAtMostOnce) {
  const Completed done = run({"vesk-runner-fixture", {"--test-threads=4"}, {}});
  EXPECT_EQ(done.status, 101);
  const std::string out = masked(done.out);
  // Results arrive in any order; the end is fixed.
  const std::string tail = fixture_report.substr(fixture_report.find("\nfailures:\n    "));
  // The four spaces in the search text pick the second "failures:" heading, the one followed by
  // names; the first is followed by a blank line. From there on the report lists the failures in a
  // fixed order.
  EXPECT_TRUE(out.ends_with(tail)) << out;
  std::size_t hints = 0;
  // Each search starts one character after the last match, so the loop moves on and ends at npos.
  for (std::size_t at = out.find("note: run with"); at != std::string::npos;
       at = out.find("note: run with", at + 1)) {
    ++hints;
  }
  // The hint goes into the first failure report of the process. Under several
  // threads that may be a should-panic test that passes, whose captured output
  // is never shown; then no report carries it.
  EXPECT_LE(hints, 1u);
  // Searching for the whole line also shows that no other thread's result was written into the
  // middle of it.
  EXPECT_NE(out.find("test fixture::weird \"name\"\t\x1b é/&<> ... ok\n"), std::string::npos);
}

// A passing test without output gets no section, so the "successes:" heading appears twice in a
// row: once for the sections, of which there are none, and once for the names.
TEST(PrettyReport, ShowOutputWritesTheSuccessesSection) {
  const Completed done = run({"vesk-gemm-e2e", {"--show-output"}, {}});
  EXPECT_EQ(masked(done.out),
            "\n"
            "running 1 test\n"
            "test tests::amp_block_layouts_are_bijections ... ok\n"
            "\n"
            "successes:\n"
            "\n"
            "successes:\n"
            "    tests::amp_block_layouts_are_bijections\n"
            "\n"
            "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in {S}s\n"
            "\n");
  // This test does print, so its section stands between the two headings. 16 of the fixture's 17
  // tests are filtered out.
  const Completed fixture =
      run({"vesk-runner-fixture", {"--show-output", "prints_and_passes"}, {}});
  EXPECT_EQ(masked(fixture.out),
            "\n"
            "running 1 test\n"
            "test fixture::prints_and_passes ... ok\n"
            "\n"
            "successes:\n"
            "\n"
            "---- fixture::prints_and_passes stdout ----\n"
            "hello from a passing test\n"
            "\n"
            "\n"
            "successes:\n"
            "    fixture::prints_and_passes\n"
            "\n"
            "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 16 filtered out; "
            "finished in {S}s\n"
            "\n");
}

// Capture is switched off by either spelling of the flag or by the environment variable, with the
// same result. All three cases use one thread.
TEST(PrettyReport, CaptureOffSendsOutputAndReportStraightOut) {
  for (const Invocation& invocation : std::vector<Invocation>{
           {"vesk-runner-fixture", {"--no-capture", "fixture::fails", "--test-threads=1"}, {}},
           {"vesk-runner-fixture", {"--nocapture", "fixture::fails", "--test-threads=1"}, {}},
           {"vesk-runner-fixture",
            {"fixture::fails"},
            {{"VESK_TEST_NOCAPTURE", "1"}, {"VESK_TEST_THREADS", "1"}}},
       }) {
    const Completed done = run(invocation);
    // On one thread the test's name is written before the test runs, so its first output continues
    // that line and the result lands on the next. Nothing was captured, so the first "failures:"
    // heading has no sections below it.
    EXPECT_EQ(masked(done.out),
              "\n"
              "running 1 test\n"
              "test fixture::fails ... about to fail\n"
              "FAILED\n"
              "\n"
              "failures:\n"
              "\n"
              "failures:\n"
              "    fixture::fails\n"
              "\n"
              "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 16 filtered out; "
              "finished in {S}s\n"
              "\n");
    // The panic report goes to standard error instead of into the results. It holds no duration,
    // so masking the thread ids is enough.
    EXPECT_EQ(vesk::e2e::mask_thread_ids(done.err),
              "\n"
              "thread 'fixture::fails' ({tid}) panicked at "
              "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:31:18:\n"
              "boom\n"
              "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n");
    EXPECT_EQ(done.status, 101);
  }
}

// Capture is off so that the report can be read from standard error. With the value 1 a backtrace
// takes the place of the hint; only its heading is looked for. The value 0 counts as switched off,
// and the hint comes back.
TEST(PrettyReport, BacktraceVariableReplacesTheHint) {
  const Completed done =
      run({"vesk-runner-fixture", {"--no-capture", "fixture::fails"}, {{"VESK_BACKTRACE", "1"}}});
  EXPECT_EQ(done.err.find("note: run with"), std::string::npos);
  EXPECT_NE(done.err.find("stack backtrace:\n"), std::string::npos) << done.err;
  const Completed off =
      run({"vesk-runner-fixture", {"--no-capture", "fixture::fails"}, {{"VESK_BACKTRACE", "0"}}});
  EXPECT_NE(off.err.find("note: run with"), std::string::npos);
}

// An empty selection is a success: the result is "ok" with status 0, and the executable's one test
// is counted as filtered out.
TEST(PrettyReport, FilterMatchingNothingRunsNothing) {
  const Completed done = run({"vesk-gemm-e2e", {"no_such_test"}, {}});
  EXPECT_EQ(masked(done.out),
            "\n"
            "running 0 tests\n"
            "\n"
            "test result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 1 filtered out; "
            "finished in {S}s\n"
            "\n");
  EXPECT_EQ(done.status, 0);
}

TEST(PrettyReport, OutputErrorsEndTheRunWithStatus101) {
  Invocation closed_pipe{"vesk-gemm-e2e", {}, {}};
  closed_pipe.stdout_mode = StdoutMode::closed_pipe;
  const Completed pipe = run(closed_pipe);
  // A write to a pipe without a reader raises SIGPIPE, which kills a process by default. Signal 0
  // shows that the runner lived on, saw the write fail with error 32 and ended by itself.
  EXPECT_EQ(pipe.signal, 0);
  EXPECT_EQ(pipe.err, "error: io error when listing tests: Broken pipe (os error 32)\n");
  EXPECT_EQ(pipe.status, 101);

  Invocation full{"vesk-gemm-e2e", {}, {}};
  // Writes to /dev/full fail with "no space left", which tests the error path without filling a
  // disk.
  full.stdout_mode = StdoutMode::dev_full;
  const Completed device_full = run(full);
  EXPECT_EQ(device_full.err,
            "error: io error when listing tests: No space left on device (os error 28)\n");
  EXPECT_EQ(device_full.status, 101);
}

TEST(PrettyReport, NonBlockingStdoutWaitsForASlowReader) {
  // Far more than a pipe holds, so the runner meets the full pipe many times.
  constexpr int count = 5000;
  // The count is written out here, in count and in the first and last lines of the expected
  // report; all of them have to agree.
  Invocation slow{"vesk-runner-many", {"--test-threads=1"}, {{"VESK_MANY_TESTS", "5000"}}};
  slow.stdout_mode = StdoutMode::slow_nonblocking_pipe;
  const Completed done = run(slow);

  std::string expected = "\nrunning 5000 tests\n";
  for (int i = 0; i < count; ++i) {
    char line[40];
    // A line is 25 characters, such as "test many::t00042 ... ok" with its newline, so 40 bytes
    // leave room for the terminator. Zero padding to five digits makes name order the same as
    // number order. The 5000 lines come to 125,000 bytes.
    std::snprintf(line, sizeof line, "test many::t%05d ... ok\n", i);
    expected.append(line);
  }
  expected.append(
      "\ntest result: ok. 5000 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
      "finished in {S}s\n\n");
  // Comparing inside EXPECT_TRUE keeps a failure from printing both long texts; the size and the
  // last 200 bytes are shown instead.
  EXPECT_TRUE(masked(done.out) == expected) << "got " << done.out.size() << " bytes, ending:\n"
                                            << done.out.substr(done.out.size() - 200);
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(done.status, 0);
}

// Here the process starts without descriptor 1, which the next file opened could otherwise take
// over. Unlike the broken pipe above, this is no error: the run ends with status 0 and says
// nothing on standard error.
TEST(PrettyReport, ClosedStdoutIsReopenedOnDevNull) {
  Invocation closed{"vesk-gemm-e2e", {}, {}};
  closed.stdout_mode = StdoutMode::closed;
  const Completed done = run(closed);
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(done.status, 0);
}

}  // namespace
