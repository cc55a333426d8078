// Tests of the runner's command line: refusals and their order, effects, failure reports.
#include "test_runner/options/command_line.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "runner_test_support.hpp"

namespace vesk::test_runner {
namespace {

using cli_tests::describe;
using cli_tests::environment_with;
using cli_tests::panic_message;
using cli_tests::parse;

using namespace std::chrono_literals;

// Holds the command line parser to its three outcomes: a set of options, a CommandLineError, or a
// panic. Each outcome has a table whose cases pair arguments with an explicit environment, and a
// loop that parses each case under a trace naming its arguments. Expected options are built by
// applying a case's edits to a default RunOptions, so an option that changes without being asked
// for shows up as well. Many refusal cases contain two problems on purpose, and the message
// expected tells which check runs first.
void expect_same_threshold(const TimeThreshold& actual, const TimeThreshold& expected) {
  EXPECT_EQ(actual.warn, expected.warn);
  EXPECT_EQ(actual.critical, expected.critical);
}

// Compares field by field, so that a mismatch names the option concerned. A field added to
// RunOptions needs a line here too, or the effect table can't notice it.
void expect_same_options(const RunOptions& actual, const RunOptions& expected) {
  EXPECT_EQ(actual.list, expected.list);
  EXPECT_EQ(actual.filters, expected.filters);
  EXPECT_EQ(actual.exact, expected.exact);
  EXPECT_EQ(actual.skip, expected.skip);
  EXPECT_EQ(actual.force_run_in_process, expected.force_run_in_process);
  EXPECT_EQ(actual.exclude_should_panic, expected.exclude_should_panic);
  EXPECT_EQ(actual.ignored, expected.ignored);
  EXPECT_EQ(actual.run_tests, expected.run_tests);
  EXPECT_EQ(actual.bench_mode, expected.bench_mode);
  EXPECT_EQ(actual.logfile, expected.logfile);
  EXPECT_EQ(actual.capture_off, expected.capture_off);
  EXPECT_EQ(actual.colour, expected.colour);
  EXPECT_EQ(actual.format, expected.format);
  EXPECT_EQ(actual.shuffle, expected.shuffle);
  EXPECT_EQ(actual.shuffle_seed, expected.shuffle_seed);
  EXPECT_EQ(actual.test_threads, expected.test_threads);
  EXPECT_EQ(actual.fail_fast, expected.fail_fast);
  EXPECT_EQ(actual.show_output, expected.show_output);
  // One side with timing and the other without ends this helper, because the block below
  // dereferences both. The return leaves only the helper, so the caller's loop goes on to its next
  // case.
  ASSERT_EQ(actual.timing.has_value(), expected.timing.has_value());
  if (actual.timing) {
    expect_same_threshold(actual.timing->unit, expected.timing->unit);
    expect_same_threshold(actual.timing->integration, expected.timing->integration);
    expect_same_threshold(actual.timing->documentation, expected.timing->documentation);
    EXPECT_EQ(actual.timing->enforce, expected.timing->enforce);
  }
}

const Environment no_variables{};
// The variable is one half of the switch; `-Z unstable-options` on the command line is the other.
// That is why `--fail-fast` with this environment alone is still refused below.
const Environment experimental = environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}});

// One command line that must be refused. The message is compared whole, so a change of wording in
// the parser has to be made here as well.
struct ErrorCase {
  std::vector<std::string> args;
  Environment environment;
  std::string message;
};

// The order under test is syntax, repeated options, the `-Z` switch, experimental options, the
// shuffle seed, the two ignored selections, then threads, colour and format. Cases with several
// problems fix it step by step: `--format=xml --color=blue --test-threads=0` reports the threads,
// and without the threads argument the same line reports the colour. When adding a check, add a
// case that pairs it with its neighbours.
TEST(CommandLine, RefusesWithTheFirstProblemInCheckOrder) {
  // Starts with a space because it is appended straight after "flag is", "option is" or "format
  // is". The refusal of `-Z` itself is worded differently and is spelled out in its own cases.
  const std::string channel = " only accepted on the experimental channel with -Z unstable-options";
  // Short options may be joined, so `-qx` accepts q and refuses x, `-list` fails at its l, and
  // `-qZ` lacks a value for Z. Numbers are read from the left and the first problem is reported:
  // 99999999999999999999x is already too large for 64 bits before its x is reached, whereas 1x
  // fails on the digit. The value 18446744073709551616 is one more than 64 bits hold, and a lone +
  // counts as an invalid digit, not as an empty string.
  const std::vector<ErrorCase> cases = {
      // Syntax, argument by argument.
      {{"--verbose"}, no_variables, "Unrecognized option: 'verbose'"},
      {{"--verbose=3"}, no_variables, "Unrecognized option: 'verbose'"},
      {{"-x"}, no_variables, "Unrecognized option: 'x'"},
      {{"-qx"}, no_variables, "Unrecognized option: 'x'"},
      {{"-q\xC3\xA9"}, no_variables, "Unrecognized option: '\xC3\xA9'"},
      {{"--=1"}, no_variables, "Unrecognized option: ''"},
      {{"---list"}, no_variables, "Unrecognized option: '-list'"},
      {{"--hel"}, no_variables, "Unrecognized option: 'hel'"},
      {{"--q"}, no_variables, "Unrecognized option: 'q'"},
      {{"--Z", "unstable-options"}, experimental, "Unrecognized option: 'Z'"},
      {{"-list"}, no_variables, "Unrecognized option: 'l'"},
      {{"--test-threads"}, no_variables, "Argument to option 'test-threads' missing"},
      {{"--skip", "a", "--skip"}, no_variables, "Argument to option 'skip' missing"},
      {{"-Z"}, experimental, "Argument to option 'Z' missing"},
      {{"-qZ"}, experimental, "Argument to option 'Z' missing"},
      {{"--list=1"}, no_variables, "Option 'list' does not take an argument"},
      {{"--list="}, no_variables, "Option 'list' does not take an argument"},
      {{"--help=yes"}, no_variables, "Option 'help' does not take an argument"},
      {{"-q", "-q", "--verbose"}, no_variables, "Unrecognized option: 'verbose'"},
      {{"--verbose", "--list=1"}, no_variables, "Unrecognized option: 'verbose'"},
      // Second uses, checked in table order once every argument was read.
      {{"-q", "-q"}, no_variables, "Option 'quiet' given more than once"},
      {{"-qq"}, no_variables, "Option 'quiet' given more than once"},
      {{"-q", "--quiet"}, no_variables, "Option 'quiet' given more than once"},
      {{"-h", "--help"}, no_variables, "Option 'help' given more than once"},
      {{"--help", "--help"}, no_variables, "Option 'help' given more than once"},
      {{"-Zunstable-options", "-Z", "unstable-options"},
       experimental,
       "Option 'Z' given more than once"},
      {{"--nocapture", "--nocapture"}, no_variables, "Option 'nocapture' given more than once"},
      {{"--color=never", "--color", "never"}, no_variables, "Option 'color' given more than once"},
      {{"--quiet", "--quiet", "--ignored", "--ignored"},
       no_variables,
       "Option 'ignored' given more than once"},
      {{"--test-threads=2", "--test-threads=x", "--include-ignored", "--include-ignored"},
       no_variables,
       "Option 'include-ignored' given more than once"},
      // Help comes after syntax: an unknown option still wins over it.
      {{"--help", "--verbose"}, no_variables, "Unrecognized option: 'verbose'"},
      // The experimental switch.
      {{"-Z", "unstable-options"},
       no_variables,
       "the option `Z` is only accepted on the experimental channel"},
      {{"-Zunstable-options"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "\xFF"}}),
       "the option `Z` is only accepted on the experimental channel"},
      {{"-Z", "stable", "--fail-fast"},
       no_variables,
       "the option `Z` is only accepted on the experimental channel"},
      {{"-Z", "stable", "--fail-fast"}, experimental, "Unrecognized option to `Z`"},
      {{"-Z", "unstable-options "}, experimental, "Unrecognized option to `Z`"},
      // Experimental options while experimental options are off, in their order.
      {{"--force-run-in-process"}, no_variables, "The \"force-run-in-process\" flag is" + channel},
      {{"--exclude-should-panic"}, no_variables, "The \"exclude-should-panic\" flag is" + channel},
      {{"--fail-fast"}, experimental, "The \"fail-fast\" flag is" + channel},
      {{"--report-time"},
       environment_with({{"VESK_TEST_TIME_UNIT", "500"}}),
       "The \"report-time\" flag is" + channel},
      {{"--ensure-time"}, no_variables, "The \"ensure-time\" flag is" + channel},
      {{"--shuffle"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE_SEED", "x"}}),
       "The \"shuffle\" flag is" + channel},
      {{"--shuffle-seed", "1"}, no_variables, "The \"shuffle-seed\" option is" + channel},
      {{"--shuffle-seed=x"}, no_variables, "The \"shuffle-seed\" option is" + channel},
      {{"--format", "json"}, no_variables, "The \"json\" format is" + channel},
      {{"--format=junit"}, experimental, "The \"junit\" format is" + channel},
      {{"--shuffle-seed=1", "--shuffle", "--ensure-time", "--report-time", "--fail-fast",
        "--exclude-should-panic", "--force-run-in-process"},
       no_variables,
       "The \"force-run-in-process\" flag is" + channel},
      {{"--shuffle-seed=1", "--shuffle", "--ensure-time"},
       no_variables,
       "The \"ensure-time\" flag is" + channel},
      {{"--shuffle-seed=1", "--shuffle"}, no_variables, "The \"shuffle\" flag is" + channel},
      {{"--include-ignored", "--ignored", "--fail-fast"},
       no_variables,
       "The \"fail-fast\" flag is" + channel},
      {{"--test-threads=0", "--shuffle"}, no_variables, "The \"shuffle\" flag is" + channel},
      {{"-Zunstable-options", "--shuffle-seed=x", "--include-ignored", "--ignored"},
       experimental,
       "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
      // Exclusive ignored selections, before the values.
      {{"--include-ignored", "--ignored"},
       no_variables,
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--test-threads=0", "--ignored", "--include-ignored"},
       no_variables,
       "the options --include-ignored and --ignored are mutually exclusive"},
      // Values: threads, then colour, then format.
      {{"--test-threads", "0"}, no_variables, "argument for --test-threads must not be 0"},
      {{"--test-threads=+0"}, no_variables, "argument for --test-threads must not be 0"},
      {{"--test-threads=000"}, no_variables, "argument for --test-threads must not be 0"},
      {{"--test-threads=x"},
       no_variables,
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads=1x"},
       no_variables,
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads", "-1"},
       no_variables,
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads=+"},
       no_variables,
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads=++1"},
       no_variables,
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads= 1"},
       no_variables,
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads="},
       no_variables,
       "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty "
       "string)"},
      {{"--test-threads", ""},
       no_variables,
       "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty "
       "string)"},
      {{"--test-threads=18446744073709551616"},
       no_variables,
       "argument for --test-threads must be a number > 0 (error: number too large to fit in "
       "target type)"},
      {{"--test-threads=99999999999999999999x"},
       no_variables,
       "argument for --test-threads must be a number > 0 (error: number too large to fit in "
       "target type)"},
      {{"-Zunstable-options", "--shuffle-seed", ""},
       experimental,
       "argument for --shuffle-seed must be a number (error: cannot parse integer from empty "
       "string)"},
      {{"-Zunstable-options", "--shuffle-seed=-5"},
       experimental,
       "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
      {{"-Zunstable-options", "--shuffle-seed=18446744073709551616"},
       experimental,
       "argument for --shuffle-seed must be a number (error: number too large to fit in target "
       "type)"},
      {{"--color=blue"},
       no_variables,
       "argument for --color must be auto, always, or never (was blue)"},
      {{"--color", "Always"},
       no_variables,
       "argument for --color must be auto, always, or never (was Always)"},
      {{"--color="}, no_variables, "argument for --color must be auto, always, or never (was )"},
      {{"--format=xml"},
       no_variables,
       "argument for --format must be pretty, terse, json or junit (was xml)"},
      {{"-Zunstable-options", "--format", "JSON"},
       experimental,
       "argument for --format must be pretty, terse, json or junit (was JSON)"},
      {{"--format=xml", "--color=blue", "--test-threads=0"},
       no_variables,
       "argument for --test-threads must not be 0"},
      {{"--format=xml", "--color=blue"},
       no_variables,
       "argument for --color must be auto, always, or never (was blue)"},
      {{"--format=json", "--color=blue"},
       no_variables,
       "argument for --color must be auto, always, or never (was blue)"},
  };
  for (const ErrorCase& test : cases) {
    SCOPED_TRACE(describe(test.args));
    const ParsedCommandLine parsed = parse(test.args, test.environment);
    // Null when the parser accepted the line and the result holds options instead.
    const auto* error = std::get_if<CommandLineError>(&parsed);
    // Must stop the test, since error is dereferenced next; the cases after a wrongly accepted one
    // are then not run.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, test.message);
  }
}

// One command line that must be accepted, with the difference it makes to the default options.
struct EffectCase {
  std::vector<std::string> args;
  Environment environment;
  // Receives a default RunOptions and sets what the case should change. An empty body therefore
  // claims that the arguments and variables have no effect at all, which is how ignored variables
  // are tested.
  std::function<void(RunOptions&)> expect;
};

// Leaves the thresholds at their defaults, so a case overrides just those its variables set.
// `--report-time` expects enforce to be false and `--ensure-time` true; given together, they
// expect true.
TimingOptions timing_with(bool enforce) {
  TimingOptions timing;
  timing.enforce = enforce;
  return timing;
}

// Covers values from the command line and from variables, and which of the two wins. Several
// variables count as set whatever they hold, except "0" or bytes that are not UTF-8:
// VESK_TEST_NOCAPTURE turns capture off even when it is empty or "false", and VESK_TEST_SHUFFLE
// likewise shuffles when it is empty.
TEST(CommandLine, SetsExactlyTheOptionsGiven) {
  constexpr auto max_u64 = std::numeric_limits<std::uint64_t>::max();
  const std::vector<EffectCase> cases = {
      {{}, no_variables, [](RunOptions&) {}},
      {{"tests::a", "-", "b"},
       no_variables,
       [](RunOptions& o) {
         // A lone "-" is a filter like the others, not the start of an option.
         o.filters = {"tests::a", "-", "b"};
       }},
      {{"--", "--list", "-q", "--"},
       no_variables,
       [](RunOptions& o) {
         // The first "--" ends the options and is dropped; what follows is taken as filters word
         // for word, a second "--" included.
         o.filters = {"--list", "-q", "--"};
       }},
      {{"x", "--exact", "y"},
       no_variables,
       [](RunOptions& o) {
         // Filters and options may be mixed. `--exact` takes no value, so the y after it is a
         // second filter.
         o.filters = {"x", "y"};
         o.exact = true;
       }},
      {{"", "--list"},
       no_variables,
       [](RunOptions& o) {
         // An empty argument is kept as a filter and not dropped. An empty TESTBRIDGE_TEST_ONLY,
         // by contrast, adds no filter.
         o.filters = {""};
         o.list = true;
       }},
      {{"--skip", "a", "--skip=b", "--skip", "--list"},
       no_variables,
       [](RunOptions& o) {
         // An option that needs a value takes the next argument whatever it looks like, so
         // `--list` becomes a skip pattern here and o.list stays false. `--skip` may be repeated
         // and keeps the order given.
         o.skip = {"a", "b", "--list"};
       }},
      {{"--logfile", "-q"}, no_variables, [](RunOptions& o) { o.logfile = "-q"; }},
      {{"--logfile=a=b.log"}, no_variables, [](RunOptions& o) { o.logfile = "a=b.log"; }},
      {{"--include-ignored"},
       no_variables,
       [](RunOptions& o) { o.ignored = IgnoredSelection::include; }},
      {{"--ignored"}, no_variables, [](RunOptions& o) { o.ignored = IgnoredSelection::only; }},
      {{"--bench"},
       no_variables,
       [](RunOptions& o) {
         o.bench_mode = true;
         // `--bench` alone switches the tests off. With `--test` beside it both run, as the next
         // case shows by leaving run_tests at its default.
         o.run_tests = false;
       }},
      {{"--test", "--bench"}, no_variables, [](RunOptions& o) { o.bench_mode = true; }},
      {{"--test"}, no_variables, [](RunOptions&) {}},
      {{"--show-output"}, no_variables, [](RunOptions& o) { o.show_output = true; }},
      // Capture.
      {{"--no-capture"}, no_variables, [](RunOptions& o) { o.capture_off = true; }},
      {{"--nocapture"}, no_variables, [](RunOptions& o) { o.capture_off = true; }},
      {{"--no-capture", "--nocapture"}, no_variables, [](RunOptions& o) { o.capture_off = true; }},
      {{},
       environment_with({{"VESK_TEST_NOCAPTURE", "1"}}),
       [](RunOptions& o) { o.capture_off = true; }},
      {{},
       environment_with({{"VESK_TEST_NOCAPTURE", ""}}),
       [](RunOptions& o) { o.capture_off = true; }},
      {{},
       environment_with({{"VESK_TEST_NOCAPTURE", "false"}}),
       [](RunOptions& o) { o.capture_off = true; }},
      {{}, environment_with({{"VESK_TEST_NOCAPTURE", "0"}}), [](RunOptions&) {}},
      {{}, environment_with({{"VESK_TEST_NOCAPTURE", "\xFF"}}), [](RunOptions&) {}},
      // Bazel's test filter: one filter, unless the command line gives one.
      {{},
       environment_with({{"TESTBRIDGE_TEST_ONLY", "values::"}}),
       [](RunOptions& o) { o.filters = {"values::"}; }},
      {{"--exact", "--skip", "x"},
       environment_with({{"TESTBRIDGE_TEST_ONLY", "a b"}}),
       [](RunOptions& o) {
         // The variable's value is one filter and isn't split at the space. It applies here
         // because `--skip` and `--exact` give no filter of their own; in the next case "tests::"
         // on the command line replaces it.
         o.filters = {"a b"};
         o.exact = true;
         o.skip = {"x"};
       }},
      {{"tests::"},
       environment_with({{"TESTBRIDGE_TEST_ONLY", "values::"}}),
       [](RunOptions& o) { o.filters = {"tests::"}; }},
      {{}, environment_with({{"TESTBRIDGE_TEST_ONLY", ""}}), [](RunOptions&) {}},
      {{}, environment_with({{"TESTBRIDGE_TEST_ONLY", "\xFF"}}), [](RunOptions&) {}},
      // Threads, colour, format.
      {{"--test-threads", "4"}, no_variables, [](RunOptions& o) { o.test_threads = 4; }},
      {{"--test-threads=+16"}, no_variables, [](RunOptions& o) { o.test_threads = 16; }},
      {{"--test-threads=18446744073709551615"},
       no_variables,
       [](RunOptions& o) { o.test_threads = std::numeric_limits<std::size_t>::max(); }},
      {{"--color", "always"}, no_variables, [](RunOptions& o) { o.colour = ColourChoice::always; }},
      {{"--color=never"}, no_variables, [](RunOptions& o) { o.colour = ColourChoice::never; }},
      {{"--color=auto"}, no_variables, [](RunOptions&) {}},
      {{"-q"}, no_variables, [](RunOptions& o) { o.format = FormatKind::terse; }},
      {{"--quiet"}, no_variables, [](RunOptions& o) { o.format = FormatKind::terse; }},
      {{"--format=terse"}, no_variables, [](RunOptions& o) { o.format = FormatKind::terse; }},
      {{"-q", "--format", "pretty"}, no_variables, [](RunOptions&) {}},
      {{"-Z", "unstable-options", "--format", "json"},
       experimental,
       [](RunOptions& o) { o.format = FormatKind::json; }},
      {{"-q", "-Zunstable-options", "--format=junit"},
       experimental,
       [](RunOptions& o) { o.format = FormatKind::junit; }},
      {{"-qZunstable-options"}, experimental, [](RunOptions& o) { o.format = FormatKind::terse; }},
      {{"-Zunstable-options"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", ""}}),
       [](RunOptions&) {}},
      // Experimental options.
      {{"-Zunstable-options", "--force-run-in-process", "--exclude-should-panic", "--fail-fast"},
       experimental,
       [](RunOptions& o) {
         // These flags take effect because both halves of the experimental switch are present; the
         // refusal table has the same flags without `-Z`.
         o.force_run_in_process = true;
         o.exclude_should_panic = true;
         o.fail_fast = true;
       }},
      {{"-Zunstable-options", "--shuffle"}, experimental, [](RunOptions& o) { o.shuffle = true; }},
      {{"-Zunstable-options"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE", "1"}}),
       [](RunOptions& o) { o.shuffle = true; }},
      {{"-Zunstable-options"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE", ""}}),
       [](RunOptions& o) { o.shuffle = true; }},
      {{"-Zunstable-options"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE", "0"}}),
       [](RunOptions&) {}},
      {{"-Zunstable-options"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE", "\xFF"}}),
       [](RunOptions&) {}},
      {{},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE", "1"}}),
       [](RunOptions&) {}},
      {{"-Zunstable-options", "--shuffle-seed", "42"},
       experimental,
       [](RunOptions& o) {
         // A seed implies shuffling, although `--shuffle` is not given.
         o.shuffle = true;
         o.shuffle_seed = 42;
       }},
      {{"-Zunstable-options", "--shuffle-seed=+18446744073709551615"},
       experimental,
       [&](RunOptions& o) {
         o.shuffle = true;
         // The largest 64-bit value is accepted, with a leading + allowed. One more is refused in
         // the error table above.
         o.shuffle_seed = max_u64;
       }},
      {{"-Zunstable-options"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE_SEED", "7"}}),
       [](RunOptions& o) {
         // A seed from the variable turns shuffling on just as one from the command line does.
         o.shuffle = true;
         o.shuffle_seed = 7;
       }},
      {{"-Zunstable-options", "--shuffle-seed=3"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE_SEED", "x"}}),
       [](RunOptions& o) {
         // The seed on the command line is used and the variable's "x" never matters. Without that
         // option, a variable that is not a number stops the run with a panic, as the last table
         // shows.
         o.shuffle = true;
         o.shuffle_seed = 3;
       }},
      {{"-Zunstable-options"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE_SEED", "\xFF"}}),
       [](RunOptions&) {}},
      {{},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE_SEED", "x"}}),
       [](RunOptions&) {}},
      // Timing, with the threshold variables read only while it is on.
      {{"-Zunstable-options", "--report-time"},
       experimental,
       [](RunOptions& o) { o.timing = timing_with(false); }},
      {{"-Zunstable-options", "--ensure-time"},
       experimental,
       [](RunOptions& o) { o.timing = timing_with(true); }},
      {{"-Zunstable-options", "--report-time", "--ensure-time"},
       experimental,
       [](RunOptions& o) { o.timing = timing_with(true); }},
      {{"-Zunstable-options", "--report-time"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"},
                         {"VESK_TEST_TIME_UNIT", "+500,+2000"},
                         {"VESK_TEST_TIME_INTEGRATION", "500,500"},
                         {"VESK_TEST_TIME_DOCTEST", "0,18446744073709551615"}}),
       [](RunOptions& o) {
         o.timing = timing_with(false);
         // The two numbers are warn and critical in milliseconds, and each may carry a leading +.
         o.timing->unit = {500ms, 2000ms};
         // Equal values pass, because the rule is that warn may not exceed critical.
         o.timing->integration = {500ms, 500ms};
         // A count of 18446744073709551615 milliseconds is far beyond what nanoseconds can
         // represent, so the limit is expected to stay at the maximum. A plain conversion would
         // overflow and could put critical below warn.
         o.timing->documentation = {0ms, std::chrono::nanoseconds::max()};
       }},
      {{"-Zunstable-options", "--ensure-time"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"},
                         {"VESK_TEST_TIME_UNIT", "\xFF"},
                         {"VESK_TEST_TIME_INTEGRATION", "1,2"}}),
       [](RunOptions& o) {
         o.timing = timing_with(true);
         // Just this pair changes. The unit variable holds a byte that is not UTF-8 and is treated
         // as if it were not set, so its thresholds keep their defaults.
         o.timing->integration = {1ms, 2ms};
       }},
      {{"-Zunstable-options"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_TIME_UNIT", "500"}}),
       [](RunOptions&) {}},
  };
  for (const EffectCase& test : cases) {
    SCOPED_TRACE(describe(test.args));
    const ParsedCommandLine parsed = parse(test.args, test.environment);
    const auto* options = std::get_if<RunOptions>(&parsed);
    // A refusal would leave options null, so the test ends here before the comparison dereferences
    // it.
    ASSERT_NE(options, nullptr);
    RunOptions expected;
    // Applied to a fresh default object for each case, so no case can pass on settings left by an
    // earlier one.
    test.expect(expected);
    expect_same_options(*options, expected);
  }
}

// One command line, with its environment, that must end in a panic instead of a returned error.
struct PanicCase {
  // The program name is left out: the second entry is reported as argument 2, because argument 0
  // is the program.
  std::vector<std::string> args;
  Environment environment;
  std::string message;
};

// The source of a bad value decides how it is reported. `--shuffle-seed=x` returns a
// CommandLineError, while VESK_TEST_SHUFFLE_SEED holding "abc" panics, so moving a check from one
// path to the other breaks one of the tables.
TEST(CommandLine, StopsWithAFailureReportForBadVariablesAndArguments) {
  // Either of these two argument lists turns timing on, which is needed for the threshold
  // variables to be read. With `-Zunstable-options` alone, the malformed "500" in the effect table
  // is ignored.
  const std::vector<std::string> report = {"-Zunstable-options", "--report-time"};
  const std::vector<std::string> ensure = {"-Zunstable-options", "--ensure-time"};
  // The rejected part of the value is appended. The split is at the first comma, so
  // "500,2000,3000" leaves "2000,3000" as the second number, and ",2000" has an empty first one,
  // which ends the message right after "got ".
  const std::string unit_number =
      "Duration value in variable VESK_TEST_TIME_UNIT is expected to be a number, but got ";
  // The text names neither the variable nor its values, so the unit pair 2000,500 and the doctest
  // pair 3,2 expect the same message.
  const std::string order = "Test execution warn time should be less or equal to the critical time";
  // Where two variables are bad, the case fixes which is read first: the unit value "1,x" is
  // reported before the doctest value "500". The literal "a\xFF" is kept apart from its "b"
  // because a hexadecimal escape takes in every hex digit that follows, and b is one.
  const std::vector<PanicCase> cases = {
      {report, environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_TIME_UNIT", "500"}}),
       "Duration variable VESK_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but "
       "got 500"},
      {report, environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_TIME_UNIT", ""}}),
       "Duration variable VESK_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but "
       "got "},
      {report,
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_TIME_UNIT", "2000,500"}}),
       order},
      {report,
       environment_with(
           {{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_TIME_UNIT", "500,2000,3000"}}),
       unit_number + "2000,3000"},
      {report,
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_TIME_UNIT", " 500,2000"}}),
       unit_number + " 500"},
      {report,
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_TIME_UNIT", ",2000"}}),
       unit_number},
      {report, environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_TIME_UNIT", "x,y"}}),
       unit_number + "x"},
      {report,
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_TIME_UNIT", "500,-1"}}),
       unit_number + "-1"},
      {report,
       environment_with(
           {{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_TIME_UNIT", "18446744073709551616,1"}}),
       unit_number + "18446744073709551616"},
      {ensure,
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"},
                         {"VESK_TEST_TIME_UNIT", "+500,+2000"},
                         {"VESK_TEST_TIME_INTEGRATION", "9"}}),
       "Duration variable VESK_TEST_TIME_INTEGRATION expected to have 2 numbers separated by "
       "comma, but got 9"},
      {ensure,
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_TIME_DOCTEST", "1,x"}}),
       "Duration value in variable VESK_TEST_TIME_DOCTEST is expected to be a number, but got x"},
      {ensure,
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"},
                         {"VESK_TEST_TIME_UNIT", "1,x"},
                         {"VESK_TEST_TIME_DOCTEST", "500"}}),
       unit_number + "x"},
      // The thresholds come before the shuffle-seed variable.
      {report,
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"},
                         {"VESK_TEST_SHUFFLE_SEED", "x"},
                         {"VESK_TEST_TIME_DOCTEST", "3,2"}}),
       order},
      {{"-Zunstable-options"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE_SEED", "abc"}}),
       "VESK_TEST_SHUFFLE_SEED is `abc`, should be a number."},
      {{"-Zunstable-options"},
       environment_with({{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE_SEED", ""}}),
       "VESK_TEST_SHUFFLE_SEED is ``, should be a number."},
      {{"-Zunstable-options", "--shuffle"},
       environment_with(
           {{"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_SHUFFLE_SEED", "18446744073709551616"}}),
       "VESK_TEST_SHUFFLE_SEED is `18446744073709551616`, should be a number."},
      // Arguments are checked for UTF-8 before anything else.
      {{"--list",
        "a\xFF"
        "b"},
       no_variables,
       "command-line argument 2 is not valid UTF-8: a\xEF\xBF\xBD"
       "b"},
      {{"--verbose", "\xC3"},
       no_variables,
       "command-line argument 2 is not valid UTF-8: \xEF\xBF\xBD"},
  };
  for (const PanicCase& test : cases) {
    SCOPED_TRACE(describe(test.args));
    // Empty when parse returns normally, whether with options or with an error.
    const std::optional<std::string> message =
        panic_message([&] { (void)parse(test.args, test.environment); });
    // An empty optional is unequal to every string, so a missing panic fails here without a
    // separate check, and the loop carries on with the next case.
    EXPECT_EQ(message, test.message);
  }
}

// The program name is checked along with the arguments, although it is not an option or a filter.
TEST(CommandLine, ProgramNameThatIsNotUtf8StopsToo) {
  const std::vector<std::string> args = {"vesk\xFF", "--list"};
  // Calls the parser directly, because this test has to supply argument 0 itself.
  const auto message = panic_message([&] { (void)parse_command_line(args, no_variables); });
  // The byte that can't be decoded is shown as U+FFFD, which is EF BF BD in UTF-8, so the message
  // itself is valid text.
  EXPECT_EQ(message, "command-line argument 0 is not valid UTF-8: vesk\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vesk::test_runner
