// The command line of the built executable: every refusal, the failure reports
// for bad variables and arguments, the help, and the log file warning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process.hpp"
#include "runner_stderr.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::logfile_warning;
using vesk::e2e::main_thread_report;
using vesk::e2e::mask_report_heading;
using vesk::e2e::run;

// Rows pair their arguments with one of these two environments. The pairing decides which check
// answers: `-Z unstable-options` with the first is refused for the channel, while `-Z nightly`
// with the second gets past that check and is refused for its value.
const Invocation::Environment no_variables{};
const Invocation::Environment experimental{{"VESK_TEST_EXPERIMENTAL", "1"}};

// Builds the trace text that names a failing row. Each argument stands in its own brackets, so an
// empty one stays visible: {"--test-threads", ""} becomes "[--test-threads] [] ". The program name
// and argv0 are left out.
std::string describe(const Invocation& invocation) {
  std::string text;
  // A variable's value is optional. One without a value prints as "(unset)", which keeps it apart
  // from one set to the empty string, printed as "NAME= ".
  for (const auto& [name, value] : invocation.env) {
    text.append(name).append("=").append(value.value_or("(unset)")).append(" ");
  }
  for (const std::string& arg : invocation.args) text.append("[").append(arg).append("] ");
  return text;
}

// One refused command line. `err` is compared with the whole of standard error, so it has to hold
// the full line with its "error: " prefix and its line end.
struct Refusal {
  std::vector<std::string> args;
  Invocation::Environment env;
  std::string err;
};

TEST(CommandLineE2e, EveryRefusalIsOneErrorLineAndStatus101) {
  // Rows with several mistakes fix the order of the checks, because just the first refusal is
  // printed: `--format=xml --color=blue --test-threads=0` answers for the threads, and without the
  // threads option it answers for the colour. "+0" parses as the number zero while "-1" fails on
  // its first character. 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer
  // holds.
  const std::vector<Refusal> refusals = {
      // Syntax.
      {{"--verbose"}, no_variables, "error: Unrecognized option: 'verbose'\n"},
      {{"-x"}, no_variables, "error: Unrecognized option: 'x'\n"},
      {{"-qv"}, no_variables, "error: Unrecognized option: 'v'\n"},
      {{"--Z", "unstable-options"}, experimental, "error: Unrecognized option: 'Z'\n"},
      {{"--logfile"}, no_variables, "error: Argument to option 'logfile' missing\n"},
      {{"--skip", "amp", "--skip"}, no_variables, "error: Argument to option 'skip' missing\n"},
      {{"-Z"}, experimental, "error: Argument to option 'Z' missing\n"},
      {{"--list=yes"}, no_variables, "error: Option 'list' does not take an argument\n"},
      {{"--nocapture="}, no_variables, "error: Option 'nocapture' does not take an argument\n"},
      {{"-q", "-q"}, no_variables, "error: Option 'quiet' given more than once\n"},
      {{"-q", "--quiet"}, no_variables, "error: Option 'quiet' given more than once\n"},
      {{"--color=never", "--color", "never"},
       no_variables,
       "error: Option 'color' given more than once\n"},
      {{"--help", "--help"}, no_variables, "error: Option 'help' given more than once\n"},
      // The experimental switch.
      {{"-Z", "unstable-options"},
       no_variables,
       "error: the option `Z` is only accepted on the experimental channel\n"},
      {{"-Zunstable-options", "--format=json"},
       no_variables,
       "error: the option `Z` is only accepted on the experimental channel\n"},
      {{"-Z", "nightly"}, experimental, "error: Unrecognized option to `Z`\n"},
      // Experimental options while they are off.
      {{"--force-run-in-process"},
       no_variables,
       "error: The \"force-run-in-process\" flag is only accepted on the experimental channel "
       "with -Z unstable-options\n"},
      {{"--exclude-should-panic"},
       no_variables,
       "error: The \"exclude-should-panic\" flag is only accepted on the experimental channel "
       "with -Z unstable-options\n"},
      {{"--fail-fast"},
       experimental,
       "error: The \"fail-fast\" flag is only accepted on the experimental channel with -Z "
       "unstable-options\n"},
      {{"--report-time"},
       no_variables,
       "error: The \"report-time\" flag is only accepted on the experimental channel with -Z "
       "unstable-options\n"},
      {{"--ensure-time"},
       no_variables,
       "error: The \"ensure-time\" flag is only accepted on the experimental channel with -Z "
       "unstable-options\n"},
      {{"--shuffle"},
       no_variables,
       "error: The \"shuffle\" flag is only accepted on the experimental channel with -Z "
       "unstable-options\n"},
      {{"--shuffle-seed", "42"},
       no_variables,
       "error: The \"shuffle-seed\" option is only accepted on the experimental channel with -Z "
       "unstable-options\n"},
      {{"--format", "json"},
       no_variables,
       "error: The \"json\" format is only accepted on the experimental channel with -Z "
       "unstable-options\n"},
      {{"--format=junit"},
       experimental,
       "error: The \"junit\" format is only accepted on the experimental channel with -Z "
       "unstable-options\n"},
      // The experimental options come before every other value check.
      {{"--format=xml", "--include-ignored", "--ignored", "--shuffle"},
       no_variables,
       "error: The \"shuffle\" flag is only accepted on the experimental channel with -Z "
       "unstable-options\n"},
      {{"--include-ignored", "--ignored"},
       no_variables,
       "error: the options --include-ignored and --ignored are mutually exclusive\n"},
      {{"--test-threads=0", "--ignored", "--include-ignored"},
       no_variables,
       "error: the options --include-ignored and --ignored are mutually exclusive\n"},
      // Values, in the order threads, colour, format.
      {{"--test-threads", "0"}, no_variables, "error: argument for --test-threads must not be 0\n"},
      {{"--test-threads=+0"}, no_variables, "error: argument for --test-threads must not be 0\n"},
      {{"--test-threads=x"},
       no_variables,
       "error: argument for --test-threads must be a number > 0 (error: invalid digit found in "
       "string)\n"},
      {{"--test-threads", "-1"},
       no_variables,
       "error: argument for --test-threads must be a number > 0 (error: invalid digit found in "
       "string)\n"},
      {{"--test-threads", ""},
       no_variables,
       "error: argument for --test-threads must be a number > 0 (error: cannot parse integer "
       "from empty string)\n"},
      {{"--test-threads=18446744073709551616"},
       no_variables,
       "error: argument for --test-threads must be a number > 0 (error: number too large to fit "
       "in target type)\n"},
      {{"-Z", "unstable-options", "--shuffle-seed", "x"},
       experimental,
       "error: argument for --shuffle-seed must be a number (error: invalid digit found in "
       "string)\n"},
      {{"-Zunstable-options", "--shuffle-seed="},
       experimental,
       "error: argument for --shuffle-seed must be a number (error: cannot parse integer from "
       "empty string)\n"},
      {{"-Zunstable-options", "--shuffle-seed=18446744073709551616"},
       experimental,
       "error: argument for --shuffle-seed must be a number (error: number too large to fit in "
       "target type)\n"},
      {{"--color=blue"},
       no_variables,
       "error: argument for --color must be auto, always, or never (was blue)\n"},
      {{"--format=xml"},
       no_variables,
       "error: argument for --format must be pretty, terse, json or junit (was xml)\n"},
      {{"--format=xml", "--color=blue", "--test-threads=0"},
       no_variables,
       "error: argument for --test-threads must not be 0\n"},
      {{"--format=xml", "--color=blue"},
       no_variables,
       "error: argument for --color must be auto, always, or never (was blue)\n"},
  };
  for (const Refusal& refusal : refusals) {
    const Invocation invocation{"vesk-gemm-e2e", refusal.args, refusal.env};
    // The trace lasts until the end of this iteration, so each failed expectation below is printed
    // with the row it belongs to.
    SCOPED_TRACE(describe(invocation));
    const Completed done = run(invocation);
    EXPECT_EQ(done.err, refusal.err);
    // An empty standard output shows that the refusal came before a run header, a listing or a
    // help text was written.
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(done.status, 101);
  }
}

// Unlike a refused option, a bad variable is reported in the form of a failure on the main thread,
// although the status is 101 in both cases. The message quotes the value as it was given.
TEST(CommandLineE2e, BadVariablesAndArgumentsStopWithAFailureReport) {
  struct Stop {
    std::vector<std::string> args;
    Invocation::Environment env;
    std::string message;
  };
  // A variable set to the empty string counts as set and is refused with an empty pair of
  // backquotes. The seed rows need both the experimental variable and `-Z unstable-options` before
  // the seed is looked at, and a listing looks at it too.
  const std::vector<Stop> stops = {
      {{}, {{"VESK_TEST_THREADS", "0"}}, "VESK_TEST_THREADS is `0`, should be a positive integer."},
      {{},
       {{"VESK_TEST_THREADS", "abc"}},
       "VESK_TEST_THREADS is `abc`, should be a positive integer."},
      {{}, {{"VESK_TEST_THREADS", ""}}, "VESK_TEST_THREADS is ``, should be a positive integer."},
      // The variable is worked out for a run even when nothing is selected.
      {{"no_such_test"},
       {{"VESK_TEST_THREADS", "-2"}},
       "VESK_TEST_THREADS is `-2`, should be a positive integer."},
      {{"-Z", "unstable-options"},
       {{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE_SEED", "x"}},
       "VESK_TEST_SHUFFLE_SEED is `x`, should be a number."},
      {{"-Z", "unstable-options", "--list"},
       {{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE_SEED", "18446744073709551616"}},
       "VESK_TEST_SHUFFLE_SEED is `18446744073709551616`, should be a number."},
  };
  for (const Stop& stop : stops) {
    const Invocation invocation{"vesk-gemm-e2e", stop.args, stop.env};
    SCOPED_TRACE(describe(invocation));
    const Completed done = run(invocation);
    // The report passes through mask_report_heading first, so the expected text can be built from
    // the message alone.
    EXPECT_EQ(mask_report_heading(done.err), main_thread_report(stop.message));
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(done.status, 101);
    // Signal 0 beside status 101 tells an ordinary exit from a process that was killed while it
    // was reporting.
    EXPECT_EQ(done.signal, 0);
  }
}

TEST(CommandLineE2e, VariablesAreReadOnlyWhenTheyApply) {
  // Each row sets a variable to a value that would stop the program if it were read, so a silent
  // success proves that it was not. The two rows with the experimental variable show the seed's
  // two ways out: without `-Z` it is ignored, and with `-Z` the option `--shuffle-seed=7` takes
  // its place.
  const std::vector<Invocation> quiet_runs = {
      // The thread count is not worked out for a listing or the help.
      {"vesk-gemm-e2e", {"--list"}, {{"VESK_TEST_THREADS", "0"}}},
      {"vesk-gemm-e2e", {"--help"}, {{"VESK_TEST_THREADS", "abc"}}},
      // `--test-threads` wins over the variable.
      {"vesk-gemm-e2e", {"--list", "--test-threads=1"}, {{"VESK_TEST_THREADS", "abc"}}},
      {"vesk-gemm-e2e", {"no_such_test", "--test-threads=1"}, {{"VESK_TEST_THREADS", "0"}}},
      // The shuffle-seed variable needs experimental options on.
      {"vesk-gemm-e2e", {"--list"}, {{"VESK_TEST_SHUFFLE_SEED", "x"}}},
      {"vesk-gemm-e2e",
       {"--list"},
       {{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE_SEED", "x"}}},
      {"vesk-gemm-e2e",
       {"-Zunstable-options", "--list", "--shuffle-seed=7"},
       {{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE_SEED", "x"}}},
  };
  for (const Invocation& invocation : quiet_runs) {
    SCOPED_TRACE(describe(invocation));
    const Completed done = run(invocation);
    // Standard output is not compared, since the rows print different things: listings, the help,
    // or a run with nothing selected.
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.status, 0);
  }
}

TEST(CommandLineE2e, ArgumentThatIsNotUtf8StopsWithAFailureReport) {
  // The rows break UTF-8 in different ways: a byte that occurs in no valid text, a lead byte with
  // nothing after it, a continuation byte with no lead, and an overlong form. They also put the
  // bad bytes in different places: a filter, an option's value, an option letter, and after `--`,
  // where option parsing has ended.
  const std::vector<std::vector<std::string>> command_lines = {
      {"\xFF"},
      {"--list", "amp\xC3"},
      {"--", "\x80"},
      {"--logfile", "/tmp/\xFE"},
      {"--color=\xC0\xAF"},
      {"-\xFF"},
  };
  for (const auto& args : command_lines) {
    const Invocation invocation{"vesk-gemm-e2e", args, {}};
    SCOPED_TRACE(describe(invocation));
    const Completed done = run(invocation);
    // Only the form of the report is checked here, not its message, so the report itself is
    // printed when the check fails.
    EXPECT_TRUE(vesk::e2e::is_main_thread_report(done.err)) << done.err;
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(done.status, 101);
    EXPECT_EQ(done.signal, 0);
  }
}

const std::string& golden_help() {
  // A function-local static is read at the first call and kept, so the tests that compare with the
  // help share one copy and the file is not opened while the program starts up.
  static const std::string text =
      vesk::e2e::read_source_file("crates/vesk-runtime/tests/golden/help.txt");
  return text;
}

// Starts the same executable as the other tests but lets the caller choose what it sees as
// argv[0]. The help takes its usage line from that, not from the path of the binary.
Completed run_as(const std::string& argv0, std::vector<std::string> args,
                 Invocation::Environment env = {}) {
  Invocation invocation{"vesk-gemm-e2e", std::move(args), std::move(env)};
  invocation.argv0 = argv0;
  return run(invocation);
}

TEST(CommandLineE2e, HelpIsPrintedWhateverElseIsWrongAfterTheSyntax) {
  // The golden text is written for this one program name. If its first line were different, the
  // comparisons below would all fail without saying why, so the test stops here instead.
  ASSERT_TRUE(golden_help().starts_with("Usage: vesk-gemm-e2e [OPTIONS] [FILTERS...]\n"));
  // Apart from the first rows, these hold values that are refused when help is not asked for, such
  // as a thread count of 0, an unknown colour or two options that exclude each other. `-qh` has
  // the help letter inside a cluster of short options.
  const std::vector<std::vector<std::string>> command_lines = {
      {"--help"},
      {"-h"},
      {"no_such_test", "-qh"},
      {"--help", "--color=blue"},
      {"-h", "--test-threads=0", "--format=xml"},
      {"--help", "--include-ignored", "--ignored"},
      {"--help", "-Z", "unstable-options", "--fail-fast", "--format=json"},
      {"--help", "--logfile", "/nonexistent-directory/log"},
  };
  for (const auto& args : command_lines) {
    // The bad thread variable is set for each row, which also shows that asking for help leaves it
    // unread.
    const Completed done = run_as("vesk-gemm-e2e", args, {{"VESK_TEST_THREADS", "0"}});
    SCOPED_TRACE(describe({"vesk-gemm-e2e", args, {}}));
    EXPECT_EQ(done.out, golden_help());
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.status, 0);
  }
}

TEST(CommandLineE2e, HelpDoesNotHideASyntaxError) {
  // Both orders are tried, because a parser that stopped at `--help` would accept the first and
  // refuse the second.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--help", "--verbose"}, {"--verbose", "--help"}}) {
    const Completed done = run_as("vesk-gemm-e2e", args);
    EXPECT_EQ(done.err, "error: Unrecognized option: 'verbose'\n");
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(done.status, 101);
  }
}

TEST(CommandLineE2e, UsageLineShowsTheProgramNameAsGiven) {
  // The remainder begins at the first line end and includes it, so a rebuilt usage line can be put
  // directly in front.
  const std::string rest = golden_help().substr(golden_help().find('\n'));
  // The loop variable is a std::string so that it can be joined with the literals below. An empty
  // name is kept as it is and leaves two spaces in a row: "Usage:  [OPTIONS] [FILTERS...]".
  for (const std::string program : {"./x", "/usr/local/bin/a b", ""}) {
    const Completed done = run_as(program, {"--help"});
    EXPECT_EQ(done.out, "Usage: " + program + " [OPTIONS] [FILTERS...]" + rest);
    EXPECT_EQ(done.status, 0);
  }
}

TEST(CommandLineE2e, LogfileWarningHasNoLineEnd) {
  const vesk::e2e::TempDir directory;
  const Completed listing =
      run({"vesk-gemm-e2e", {"--logfile", directory / "list.log", "--list"}, {}});
  // The comparison is exact, so a line end after the warning, or anything else on standard error,
  // would fail it.
  EXPECT_EQ(listing.err, logfile_warning);
  EXPECT_EQ(listing.out,
            "tests::amp_block_layouts_are_bijections: test\n"
            "\n"
            "1 test, 0 benchmarks\n");
  EXPECT_EQ(listing.status, 0);

  // The slash binds tighter than the plus, so the path is joined first and "--logfile=" is put in
  // front of it. This run covers the form with an equals sign and shows that the warning belongs
  // to real runs as well as listings.
  const Completed passing = run({"vesk-gemm-e2e", {"--logfile=" + directory / "run.log"}, {}});
  EXPECT_EQ(passing.err, logfile_warning);
  EXPECT_EQ(passing.status, 0);
}

TEST(CommandLineE2e, RefusedCommandLineNeitherWarnsNorCreatesTheLog) {
  // The directory is new for this test, so a file found at the path afterwards can only come from
  // this run.
  const vesk::e2e::TempDir directory;
  const std::string path = directory / "never.log";
  const Completed done = run({"vesk-gemm-e2e", {"--logfile", path, "--color=blue"}, {}});
  EXPECT_EQ(done.err, "error: argument for --color must be auto, always, or never (was blue)\n");
  EXPECT_EQ(done.status, 101);
  // access() returns nonzero when the file does not exist. That places the check of the colour
  // value before the log is opened, even though `--logfile` comes first on the command line.
  EXPECT_NE(::access(path.c_str(), F_OK), 0) << path << " was created";
}

}  // namespace
