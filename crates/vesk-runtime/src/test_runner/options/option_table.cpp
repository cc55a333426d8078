// The option descriptors with their help texts, and lookups by name.
#include "test_runner/options/option_table.hpp"

#include <array>

namespace vesk::test_runner {
namespace {

// A compile-time array holds one descriptor per option, and the lookups hand out a span,
// references or pointers into it, so results stay valid for the whole run and must not be freed.
// option_spec() indexes by the numeric id, which ties the row order to the order of OptionId; a
// static_assert checks that at build time. The two name lookups instead scan the rows from the
// front. flag() and valued() build the plain rows, while rows with a short name, repetition,
// hiding or an experimental value are spelled out field by field.
constexpr OptionSpec flag(OptionId id, std::string_view long_name, std::string_view help,
                          bool experimental = false) {
  // The empty hint is what makes takes_value() false; the two closing fields are repeatable and
  // hidden.
  return {id, long_name, '\0', {}, help, experimental, false, false};
}

// The hint does double duty: it is shown to the user, and being non-empty it makes takes_value()
// true, so it must not be left empty here.
constexpr OptionSpec valued(OptionId id, std::string_view long_name, std::string_view hint,
                            std::string_view help) {
  return {id, long_name, '\0', hint, help, false, false, false};
}

// A new option needs its enumerator and its row at the same position, and option_count raised.
// With a row too few, the last element is zero-filled and carries id 0, which fails the order
// check below.
constexpr std::array<OptionSpec, option_count> table{{
    flag(OptionId::include_ignored, "include-ignored", "Run ignored and not ignored tests"),
    flag(OptionId::ignored, "ignored", "Run only ignored tests"),
    flag(OptionId::force_run_in_process, "force-run-in-process",
         "Run the tests inside this process even when a failure aborts the process", true),
    flag(OptionId::exclude_should_panic, "exclude-should-panic",
         "Leave out the tests that are expected to fail", true),
    flag(OptionId::test, "test", "Run tests and not benchmarks"),
    flag(OptionId::bench, "bench", "Run benchmarks instead of tests"),
    flag(OptionId::list, "list", "List all tests and benchmarks"),
    flag(OptionId::fail_fast, "fail-fast", "Don't start new tests after the first failure", true),
    {OptionId::help, "help", 'h', {}, "Display this message", false, false, false},
    valued(OptionId::logfile, "logfile", "PATH", "Write logs to the specified file (deprecated)"),
    flag(OptionId::no_capture, "no-capture",
         "don't capture stdout/stderr of each task, allow printing directly"),
    valued(OptionId::test_threads, "test-threads", "n_threads",
           "Number of threads used for running tests in parallel"),
    {OptionId::skip, "skip", '\0', "FILTER",
     "Skip tests whose names contain FILTER (this flag can be used multiple times)", false, true,
     false},
    {OptionId::quiet,
     "quiet",
     'q',
     {},
     "Display one character per test instead of one line. Alias to --format=terse",
     false,
     false,
     false},
    flag(OptionId::exact, "exact", "Exactly match filters rather than by substring"),
    valued(OptionId::color, "color", "auto|always|never",
           "Configure coloring of output:\n"
           "auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
           "always = always colorize output;\n"
           "never  = never colorize output;"),
    valued(OptionId::format, "format", "pretty|terse|json|junit",
           "Configure formatting of output:\n"
           "pretty = Print verbose output;\n"
           "terse  = Display one character per test;\n"
           "json   = Output a json document;\n"
           "junit  = Output a JUnit document"),
    flag(OptionId::show_output, "show-output", "Show captured stdout of successful tests"),
    {OptionId::unstable,
     {},
     'Z',
     "unstable-options",
     "Enable options of the experimental channel (needs VESK_TEST_EXPERIMENTAL set):\n"
     "unstable-options = Allow use of experimental features",
     false,
     false,
     false},
    flag(OptionId::report_time, "report-time",
         "Show execution time of each test.\n"
         "\n"
         "The times that turn a test's time yellow and red come from the environment "
         "variables VESK_TEST_TIME_UNIT, VESK_TEST_TIME_INTEGRATION and VESK_TEST_TIME_DOCTEST, "
         "one per kind of test. Each holds WARN_TIME,CRITICAL_TIME in milliseconds: "
         "\"500,2000\" means 0.5 and 2 seconds.\n"
         "\n"
         "Not available for --format=terse",
         true),
    flag(OptionId::ensure_time, "ensure-time",
         "Treat excess of the test execution time limit as error.\n"
         "\n"
         "The limits come from the environment variables VESK_TEST_TIME_UNIT, "
         "VESK_TEST_TIME_INTEGRATION and VESK_TEST_TIME_DOCTEST, one per kind of test. "
         "Each holds WARN_TIME,CRITICAL_TIME in milliseconds.\n"
         "\n"
         "CRITICAL_TIME is the limit a test must stay below: a passing test that reaches it "
         "fails.",
         true),
    flag(OptionId::shuffle, "shuffle", "Run tests in random order", true),
    {OptionId::shuffle_seed, "shuffle-seed", '\0', "SEED",
     "Run tests in random order; seed the random number generator with SEED", true, false, false},
    {OptionId::nocapture, "nocapture", '\0', {}, {}, false, false, true},
}};

constexpr bool ids_follow_table_order() {
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Swapping the test and bench rows, for example, would put id 5 at index 4 and stop the build
    // here.
    if (static_cast<std::size_t>(table[i].id) != i) return false;
  }
  return true;
}
static_assert(ids_follow_table_order(), "option_spec() indexes the table by id");

}  // namespace

std::span<const OptionSpec, option_count> option_table() {
  return table;
}

const OptionSpec& option_spec(OptionId id) {
  // There is no range check, so the id must be a declared enumerator.
  return table[static_cast<std::size_t>(id)];
}

const OptionSpec* find_long_option(std::string_view name) {
  // The unstable row has an empty long name, so without this test an empty name would find it.
  if (name.empty()) return nullptr;
  for (const OptionSpec& spec : table) {
    // Whole names are compared: "test" does not find "test-threads", and "no-capture" and
    // "nocapture" are separate rows.
    if (spec.long_name == name) return &spec;
  }
  return nullptr;
}

const OptionSpec* find_short_option(std::string_view name) {
  // Rows without a short name hold '\0', so a NUL character would otherwise match the first of
  // them, include-ignored. The size test comes first because front() needs a non-empty view.
  if (name.size() != 1 || name.front() == '\0') return nullptr;
  for (const OptionSpec& spec : table) {
    if (spec.short_name == name.front()) return &spec;
  }
  return nullptr;
}

}  // namespace vesk::test_runner
