// Choosing tests from the command line of the built programs: listing,
// filters, ignored tests, benchmark mode, shuffling, fail-fast and the log file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "expect.hpp"
#include "process.hpp"
#include "runner_stderr.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::masked;
using vesk::e2e::run;

// Puts each argument in brackets, so failure traces show where one ends and the next begins:
// {"--skip", "amp"} gives "[--skip] [amp] ". An empty argument shows as "[]", and an empty list
// gives an empty text.
std::string describe(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text.append("[").append(arg).append("] ");
  return text;
}

// The per-test lines of a pretty report, in the order they were written.
std::vector<std::string> test_lines(const std::string& report) {
  // Follows the unbroken block of lines that start with "test ". The blank line after the block
  // ends the walk, which keeps "test result: ..." out. The report must hold at least one per-test
  // line: in a run of 0 tests the first match would be the summary itself.
  std::vector<std::string> lines;
  std::size_t at = report.find("\ntest ");
  // `at` stays on the line end before the candidate line, so one comparison checks both that a
  // line starts here and that it starts with "test ".
  while (at != std::string::npos && report.compare(at, 6, "\ntest ") == 0) {
    const std::size_t end = report.find('\n', at + 1);
    // A last line without its line end is dropped, not returned cut short.
    if (end == std::string::npos) break;
    lines.push_back(report.substr(at + 1, end - at - 1));
    at = end;
  }
  return lines;
}

// A listing with entries has a blank line before its count, and a count of one is written "1
// test". An empty listing is the count line alone.
const std::string gemm_listing =
    "tests::amp_block_layouts_are_bijections: test\n"
    "\n"
    "1 test, 0 benchmarks\n";

// The passing reports hold "{S}" where the elapsed time stands, so they can be compared only with
// output that went through `masked`.
const std::string gemm_passes =
    "\n"
    "running 1 test\n"
    "test tests::amp_block_layouts_are_bijections ... ok\n"
    "\n"
    "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in "
    "{S}s\n"
    "\n";

// The program has a single test, so dropping it gives 0 run and 1 filtered out. The result is
// still "ok" and the exit status 0.
const std::string gemm_runs_nothing =
    "\n"
    "running 0 tests\n"
    "\n"
    "test result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 1 filtered out; finished in "
    "{S}s\n"
    "\n";

// In benchmark mode the test stays selected: it counts under "running 1 test" and as ignored, not
// as filtered out.
const std::string gemm_ignored =
    "\n"
    "running 1 test\n"
    "test tests::amp_block_layouts_are_bijections ... ignored\n"
    "\n"
    "test result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out; finished in "
    "{S}s\n"
    "\n";

TEST(SelectionE2e, ListingOfTheExecutable) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Plain filters match substrings, `--skip` removes matches, and options are still recognised
  // after a filter, as the last row shows. Selecting nothing is not an error.
  const std::vector<Case> cases = {
      {{"--list"}, gemm_listing},
      {{"--list", "amp"}, gemm_listing},
      {{"--list", "no_such_test"}, "0 tests, 0 benchmarks\n"},
      {{"--list", "--skip", "amp"}, "0 tests, 0 benchmarks\n"},
      {{"no_such_test", "--list", "--ignored"}, "0 tests, 0 benchmarks\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.args));
    // The empty braces are the environment: these runs set no variables of their own.
    const Completed done = run({"vesk-gemm-e2e", c.args, {}});
    EXPECT_EQ(done.out, c.out);
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.status, 0);
  }
}

TEST(SelectionE2e, FiltersOfTheExecutable) {
  struct Case {
    std::vector<std::string> args;
    // A reference, so each row must name one of the strings above. A literal here would bind to a
    // temporary that is gone before the loop reads it.
    const std::string& out;
  };
  // One matching filter is enough: "layouts" selects although "no_such_test" matches nothing.
  // Matching is case-sensitive, so "AMP" drops the test. `--exact` compares whole names including
  // "tests::", and it governs `--skip` too: "--skip amp --exact" removes nothing because no test
  // is named just "amp". Given together with `--bench`, `--test` makes the test run again.
  const std::vector<Case> cases = {
      {{"amp_block"}, gemm_passes},
      {{"no_such_test", "layouts"}, gemm_passes},
      {{"AMP"}, gemm_runs_nothing},
      {{"--exact", "amp_block_layouts_are_bijections"}, gemm_runs_nothing},
      {{"--exact", "tests::amp_block_layouts_are_bijections"}, gemm_passes},
      {{"--skip", "amp"}, gemm_runs_nothing},
      {{"--skip", "amp", "--exact"}, gemm_passes},
      {{"--skip", "x", "--skip", "bijections"}, gemm_runs_nothing},
      {{"--ignored"}, gemm_runs_nothing},
      {{"--include-ignored"}, gemm_passes},
      // "-" alone and everything after "--" are filters, never options.
      {{"-"}, gemm_runs_nothing},
      {{"--", "--list"}, gemm_runs_nothing},
      {{"--", "--help"}, gemm_runs_nothing},
      {{"--", "amp", "--verbose"}, gemm_passes},
      {{"--bench"}, gemm_ignored},
      {{"--bench", "--test"}, gemm_passes},
      {{"--test"}, gemm_passes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.args));
    const Completed done = run({"vesk-gemm-e2e", c.args, {}});
    // Only standard output is masked, because it carries the elapsed time. Standard error must be
    // empty as it stands.
    EXPECT_EQ(masked(done.out), c.out);
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.status, 0);
  }
}

// Shared by the fixture tests below. A test that needs a further variable adds it to its own copy.
// The variable alone does not turn the unstable options on: the command line also has to pass
// `-Zunstable-options`.
const Invocation::Environment experimental{{"VESK_TEST_EXPERIMENTAL", "1"},
                                           {"VESK_FIXTURE_SLEEP_MS", "0"}};

// Selection is the same for a listing and a run, so the listing shows it
// without running anything.
TEST(SelectionE2e, FixtureListingsShowWhatIsSelected) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> names;
  };
  // The expected names stand in table order whatever the order of the filters, as the "passes" and
  // "top_level" rows show. The "-" filter selects only the doc entry, so the " - should panic"
  // seen in reports is not part of a test's name. "fixture::s" would also match the should_panic
  // tests, but `--exclude-should-panic` leaves only "fixture::sleeps".
  const std::vector<Case> cases = {
      {{"-"}, {"doc/src/lib.cpp - pack (line 10)"}},
      {{"passes", "top_level"}, {"fixture::passes", "fixture::prints_and_passes", "top_level"}},
      {{"top_level", "passes"}, {"fixture::passes", "fixture::prints_and_passes", "top_level"}},
      {{"--exact", "fixture::passes", "top"}, {"fixture::passes"}},
      {{"fixture::", "--skip", "should_panic", "--skip", "ignored"},
       {"fixture::child_thread_output", "fixture::fails", "fixture::passes",
        "fixture::prints_and_passes", "fixture::returns_status", "fixture::sleeps",
        "fixture::weird \"name\"\t\x1b é/&<>"}},
      {{"--exact", "--skip", "top", "top_level"}, {"top_level"}},
      {{"é/&"}, {"fixture::weird \"name\"\t\x1b é/&<>"}},
      {{"--ignored"}, {"fixture::ignored", "fixture::ignored_with_message"}},
      {{"--ignored", "--skip", "message"}, {"fixture::ignored"}},
      {{"-Zunstable-options", "--exclude-should-panic", "fixture::s"}, {"fixture::sleeps"}},
      {{"--", "--list"}, {}},
  };
  for (const Case& c : cases) {
    // `--list` goes first because a row may contain "--", after which it would be taken for a
    // filter. That is what the last row checks with its own second "--list".
    std::vector<std::string> args = {"--list"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(describe(args));
    std::string listing;
    for (const std::string& name : c.names) listing.append(name).append(": test\n");
    // The blank line appears only after entries. One name gives "NAME: test", a blank line and "1
    // test, 0 benchmarks"; no names give just "0 tests, 0 benchmarks".
    if (!c.names.empty()) listing.append("\n");
    listing.append(std::to_string(c.names.size()))
        .append(c.names.size() == 1 ? " test" : " tests")
        .append(", 0 benchmarks\n");
    const Completed done = run({"vesk-runner-fixture", args, experimental});
    EXPECT_EQ(done.out, listing);
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.status, 0);
  }
}

TEST(SelectionE2e, IgnoredTestsRunWhenAskedFor) {
  // `--ignored` selects only the two ignored tests and runs them, so the other 15 of the 17
  // entries count as filtered out. One thread keeps the per-test lines in table order for the full
  // comparison.
  const Completed only =
      run({"vesk-runner-fixture", {"--ignored", "--test-threads=1"}, experimental});
  // The thread id is masked but the source location is not. Moving the throwing code in the
  // fixture's source changes this expected text, as does any edit that shifts its line or column.
  EXPECT_EQ(masked(only.out),
            "\n"
            "running 2 tests\n"
            "test fixture::ignored ... ok\n"
            "test fixture::ignored_with_message ... FAILED\n"
            "\n"
            "failures:\n"
            "\n"
            "---- fixture::ignored_with_message stdout ----\n"
            "\n"
            "thread 'fixture::ignored_with_message' ({tid}) panicked at "
            "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:39:18:\n"
            "no accelerator\n"
            "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n"
            "\n"
            "\n"
            "failures:\n"
            "    fixture::ignored_with_message\n"
            "\n"
            "test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 15 filtered out; "
            "finished in {S}s\n"
            "\n");
  // A run with at least one failed test exits with 101, not 1.
  EXPECT_EQ(only.status, 101);

  // `--include-ignored` adds the ignored tests to the rest. An ordinary run has 9 passed, 6 failed
  // and 2 ignored; here one of those two passes and the other fails, which gives 10 and 7 with
  // nothing filtered out.
  const Completed all =
      run({"vesk-runner-fixture", {"--include-ignored", "--test-threads=1"}, experimental});
  const std::vector<std::string> lines = test_lines(all.out);
  EXPECT_EQ(lines.size(), 17u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "test fixture::ignored ... ok"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "test fixture::ignored_with_message ... FAILED"),
            lines.end());
  EXPECT_NE(masked(all.out).find("test result: FAILED. 10 passed; 7 failed; 0 ignored; 0 "
                                 "measured; 0 filtered out; finished in {S}s\n"),
            std::string::npos)
      << all.out;
  EXPECT_EQ(all.status, 101);
}

TEST(SelectionE2e, DroppedEntriesCountAsFilteredOut) {
  struct Case {
    std::vector<std::string> args;
    std::string summary;
  };
  // In each row passed, failed, ignored and filtered out add up to the 17 entries. Excluding the
  // five should_panic tests takes 2 from the 9 passes and 3 from the 6 failures, leaving 7 and 3,
  // with the 2 ignored still counted. The "ignored" filter selects by name only, so its two tests
  // are reported but not run.
  const std::vector<Case> cases = {
      {{"passes", "top_level"},
       "test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 14 filtered out;"},
      {{"passes", "top_level", "--skip", "prints"},
       "test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 15 filtered out;"},
      {{"-Zunstable-options", "--exclude-should-panic"},
       "test result: FAILED. 7 passed; 3 failed; 2 ignored; 0 measured; 5 filtered out;"},
      {{"ignored"}, "test result: ok. 0 passed; 0 failed; 2 ignored; 0 measured; 15 filtered out;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.args));
    const Completed done = run({"vesk-runner-fixture", c.args, experimental});
    // The leading line end ties the match to the start of a line, and the text stops before the
    // elapsed time, so no masking is needed. The counts do not depend on thread order, so no
    // thread count is set.
    EXPECT_NE(done.out.find("\n" + c.summary), std::string::npos) << done.out;
  }
}

// The fixture's per-test lines with one thread and no shuffling.
const std::vector<std::string> table_order_lines = {
    "test doc/src/lib.cpp - pack (line 10) ... ok",
    "test fixture::child_thread_output ... FAILED",
    "test fixture::fails ... FAILED",
    "test fixture::ignored ... ignored",
    "test fixture::ignored_with_message ... ignored, needs an accelerator",
    "test fixture::passes ... ok",
    "test fixture::prints_and_passes ... ok",
    "test fixture::returns_status ... FAILED",
    "test fixture::should_panic - should panic ... ok",
    "test fixture::should_panic_but_returns - should panic ... FAILED",
    "test fixture::should_panic_non_text - should panic ... FAILED",
    "test fixture::should_panic_substring - should panic ... ok",
    "test fixture::should_panic_wrong_message - should panic ... FAILED",
    "test fixture::sleeps ... ok",
    "test fixture::weird \"name\"\t\x1b é/&<> ... ok",
    "test integration_case ... ok",
    "test top_level ... ok",
};

// Pinned once, checked to be a permutation below.
const std::vector<std::string> seed_42_lines = {
    "test fixture::should_panic - should panic ... ok",
    "test fixture::should_panic_wrong_message - should panic ... FAILED",
    "test fixture::should_panic_non_text - should panic ... FAILED",
    "test fixture::ignored ... ignored",
    "test fixture::returns_status ... FAILED",
    "test fixture::passes ... ok",
    "test top_level ... ok",
    "test fixture::child_thread_output ... FAILED",
    "test fixture::ignored_with_message ... ignored, needs an accelerator",
    "test fixture::should_panic_substring - should panic ... ok",
    "test fixture::fails ... FAILED",
    "test doc/src/lib.cpp - pack (line 10) ... ok",
    "test fixture::sleeps ... ok",
    "test fixture::weird \"name\"\t\x1b é/&<> ... ok",
    "test integration_case ... ok",
    "test fixture::prints_and_passes ... ok",
    "test fixture::should_panic_but_returns - should panic ... FAILED",
};

TEST(SelectionShuffleE2e, SeedGivesAFixedOrder) {
  // Sorting the pinned lines must give the table back, which shows that none is lost, doubled or
  // misspelt. This works because the table order is also the byte order of these lines; a new
  // fixture entry has to keep it that way.
  std::vector<std::string> sorted = seed_42_lines;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(sorted, table_order_lines);

  Invocation::Environment seed_variable = experimental;
  // The seed variable is enough to shuffle, without `--shuffle`, but `-Zunstable-options` must
  // still be passed.
  seed_variable["VESK_TEST_SHUFFLE_SEED"] = "42";
  // Four ways to give the same seed: as a separate argument, joined with "=", through the
  // variable, and with a plus sign next to `--shuffle`. All use one thread, so the lines are
  // written in the shuffled order and not in the order of finishing.
  const std::vector<Invocation> invocations = {
      {"vesk-runner-fixture",
       {"-Z", "unstable-options", "--shuffle-seed", "42", "--test-threads=1"},
       experimental},
      {"vesk-runner-fixture",
       {"-Zunstable-options", "--shuffle-seed=42", "--test-threads=1"},
       experimental},
      {"vesk-runner-fixture", {"-Zunstable-options", "--test-threads=1"}, seed_variable},
      {"vesk-runner-fixture",
       {"-Zunstable-options", "--shuffle", "--shuffle-seed=+42", "--test-threads=1"},
       experimental},
  };
  for (const Invocation& invocation : invocations) {
    SCOPED_TRACE(describe(invocation.args));
    const Completed done = run(invocation);
    // The heading names the seed in plain decimal, so "+42" is also shown as 42.
    EXPECT_TRUE(done.out.starts_with("\nrunning 17 tests (shuffle seed: 42)\n")) << done.out;
    EXPECT_EQ(test_lines(done.out), seed_42_lines);
    EXPECT_EQ(done.status, 101);
  }
}

TEST(SelectionShuffleE2e, ListingKeepsTableOrder) {
  const Completed plain = run({"vesk-runner-fixture", {"--list"}, experimental});
  // The seed is accepted with `--list` but has no effect on it: the output must equal the plain
  // listing byte for byte.
  const Completed seeded = run(
      {"vesk-runner-fixture", {"--list", "-Zunstable-options", "--shuffle-seed=42"}, experimental});
  EXPECT_EQ(seeded.out, plain.out);
  // Guards the comparison above, which two equally wrong listings would also satisfy.
  EXPECT_TRUE(
      plain.out.starts_with("doc/src/lib.cpp - pack (line 10): test\n"
                            "fixture::child_thread_output: test\n"))
      << plain.out;
  EXPECT_EQ(seeded.status, 0);
}

TEST(SelectionShuffleE2e, ShufflingWithoutASeedPrintsTheSeedItUses) {
  Invocation::Environment shuffle_variable = experimental;
  shuffle_variable["VESK_TEST_SHUFFLE"] = "1";
  // The filter selects nothing, so the output is just the heading and the summary, short enough to
  // be matched whole.
  const std::vector<Invocation> shuffled = {
      {"vesk-gemm-e2e", {"-Zunstable-options", "no_such_test"}, shuffle_variable},
      {"vesk-gemm-e2e", {"-Zunstable-options", "--shuffle", "no_such_test"}, experimental},
  };
  // The seed is not known beforehand, so the pattern asks only for digits. The time is matched
  // here too, with two decimals, because this output is not masked.
  const std::regex seeded(
      "\nrunning 0 tests \\(shuffle seed: [0-9]+\\)\n\ntest result: ok\\. 0 passed; 0 failed; "
      "0 ignored; 0 measured; 1 filtered out; finished in [0-9]+\\.[0-9]{2}s\n\n");
  for (const Invocation& invocation : shuffled) {
    SCOPED_TRACE(describe(invocation.args));
    const Completed done = run(invocation);
    EXPECT_TRUE(std::regex_match(done.out, seeded)) << done.out;
    EXPECT_EQ(done.status, 0);
  }

  // "0" leaves shuffling off, and so does the variable while experimental options are off.
  Invocation::Environment shuffle_zero = experimental;
  shuffle_zero["VESK_TEST_SHUFFLE"] = "0";
  // The second row still has VESK_TEST_EXPERIMENTAL set in its copied environment; what it lacks
  // is `-Zunstable-options`, and that alone makes the shuffle variable ineffective.
  const std::vector<Invocation> unshuffled = {
      {"vesk-gemm-e2e", {"-Zunstable-options", "no_such_test"}, shuffle_zero},
      {"vesk-gemm-e2e", {"no_such_test"}, shuffle_variable},
  };
  for (const Invocation& invocation : unshuffled) {
    SCOPED_TRACE(describe(invocation.args));
    // The full comparison also shows that the heading carries no seed.
    EXPECT_EQ(masked(run(invocation).out), gemm_runs_nothing);
  }
}

TEST(SelectionE2e, FailFastStartsNothingAfterTheFirstFailure) {
  // With one thread no other test is under way when the first one fails. With more, tests already
  // started could still report and the count below would vary.
  const Completed done = run({"vesk-runner-fixture",
                              {"-Zunstable-options", "--fail-fast", "--test-threads=1"},
                              experimental});
  EXPECT_TRUE(
      done.out.starts_with("\n"
                           "running 17 tests\n"
                           "test doc/src/lib.cpp - pack (line 10) ... ok\n"
                           "test fixture::child_thread_output ... FAILED\n"))
      << done.out;
  // One pass and the first failure. The heading still announces all 17, since it is written before
  // the run stops.
  EXPECT_EQ(test_lines(done.out).size(), 2u) << done.out;
  // Searches the whole output, so the next test in the table may not turn up in the list of
  // failures either.
  EXPECT_EQ(done.out.find("fixture::fails"), std::string::npos) << done.out;
  EXPECT_EQ(done.status, 101);

  // Without a failure, fail-fast changes nothing.
  const Completed passing =
      run({"vesk-gemm-e2e", {"-Zunstable-options", "--fail-fast"}, experimental});
  EXPECT_EQ(masked(passing.out), gemm_passes);
  EXPECT_EQ(passing.status, 0);
}

void write_file(const std::string& path, const std::string& contents) {
  // Binary mode writes the bytes unchanged and truncation replaces what was there. The stream
  // closes when the function returns, so the contents are written out before a program is started
  // on the file.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << contents;
}

// Longer than the logs expected below. A runner that wrote over the file without emptying it first
// would leave a tail of "x" and fail the comparison.
const std::string stale_log(4096, 'x');

TEST(SelectionLogFileE2e, OneLinePerResultInReportOrder) {
  const vesk::e2e::TempDir directory;
  const std::string path = directory / "results.log";
  write_file(path, stale_log);
  // The path is a separate argument here; the benchmark test below joins it with "=". One thread
  // keeps the results in table order.
  const Completed done =
      run({"vesk-runner-fixture", {"--test-threads=1", "--logfile", path}, experimental});
  // The warning is all of standard error, without a line end. The failure reports of the failing
  // tests do not go there.
  EXPECT_EQ(done.err, vesk::e2e::logfile_warning);
  EXPECT_EQ(done.status, 101);
  // Each entry is the outcome, an optional reason after a colon, and then the name without " -
  // should panic". A reason may hold line ends, so an entry can span several lines and the file
  // cannot be read back line by line.
  EXPECT_EQ(vesk::e2e::read_file(path),
            "ok doc/src/lib.cpp - pack (line 10)\n"
            "failed fixture::child_thread_output\n"
            "failed fixture::fails\n"
            "ignored fixture::ignored\n"
            "ignored: needs an accelerator fixture::ignored_with_message\n"
            "ok fixture::passes\n"
            "ok fixture::prints_and_passes\n"
            "failed fixture::returns_status\n"
            "ok fixture::should_panic\n"
            "failed: test did not panic as expected at "
            "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:59:12 "
            "fixture::should_panic_but_returns\n"
            "failed: expected panic with string value,\n"
            " found non-string value: `int`\n"
            "     expected substring: \"needle\" fixture::should_panic_non_text\n"
            "ok fixture::should_panic_substring\n"
            "failed: panic did not contain expected string\n"
            "      panic message: \"haystack\"\n"
            " expected substring: \"needle\" fixture::should_panic_wrong_message\n"
            "ok fixture::sleeps\n"
            "ok fixture::weird \"name\"\t\x1b é/&<>\n"
            "ok integration_case\n"
            "ok top_level\n");
}

TEST(SelectionLogFileE2e, BenchModeAndListingLines) {
  const vesk::e2e::TempDir directory;
  const std::string bench_log = directory / "bench.log";
  // No experimental variable is set: `--bench` and `--logfile` work without it.
  const Completed bench = run({"vesk-gemm-e2e", {"--bench", "--logfile=" + bench_log}, {}});
  EXPECT_EQ(bench.status, 0);
  EXPECT_EQ(vesk::e2e::read_file(bench_log), "ignored tests::amp_block_layouts_are_bijections\n");

  const std::string list_log = directory / "list.log";
  write_file(list_log, stale_log);
  const Completed listing =
      run({"vesk-runner-fixture", {"--list", "passes", "top", "--logfile", list_log}, {}});
  EXPECT_EQ(listing.status, 0);
  // In the log a listed test is "test NAME", while standard output has "NAME: test". The count
  // line is not logged.
  EXPECT_EQ(vesk::e2e::read_file(list_log),
            "test fixture::passes\n"
            "test fixture::prints_and_passes\n"
            "test top_level\n");

  // A listing of nothing still empties the file.
  write_file(list_log, stale_log);
  const Completed empty = run({"vesk-gemm-e2e", {"--list", "--logfile", list_log, "zzz"}, {}});
  EXPECT_EQ(empty.out, "0 tests, 0 benchmarks\n");
  EXPECT_EQ(vesk::e2e::read_file(list_log), "");
}

TEST(SelectionLogFileE2e, UncreatableLogEndsWithTheIoError) {
  const vesk::e2e::TempDir temp_dir;
  const std::string& directory = temp_dir.path();
  // The warning has no line end, so the error follows it directly on the same line.
  const std::string prefix =
      std::string(vesk::e2e::logfile_warning) + "error: io error when listing tests: ";
  // The paths include one whose parent directory does not exist and one that is itself a
  // directory, so the log file cannot be created.
  for (const std::string& path :
       {std::string("/nonexistent-directory/log"), directory, std::string("")}) {
    // The error says "when listing tests" for a run as well as for a listing, so one prefix serves
    // both.
    for (const bool listing : {false, true}) {
      std::vector<std::string> args = {"--logfile=" + path};
      if (listing) args.push_back("--list");
      SCOPED_TRACE(describe(args));
      const Completed done = run({"vesk-gemm-e2e", args, {}});
      EXPECT_TRUE(done.err.starts_with(prefix)) << done.err;
      // Cuts off the warning and checks that one single error line is left. The system's own
      // wording after the prefix is not pinned.
      EXPECT_TRUE(vesk::e2e::is_error_line(done.err.substr(vesk::e2e::logfile_warning.size())))
          << done.err;
      // The log is opened before anything is reported, so not even the "running" heading appears.
      EXPECT_EQ(done.out, "");
      EXPECT_EQ(done.status, 101);
    }
  }
}

}  // namespace
