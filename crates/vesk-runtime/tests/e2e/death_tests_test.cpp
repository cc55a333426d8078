// Death tests end to end (vesk-runner-death): statements that end their
// child process pass side by side at any thread count, and each way a child
// can end otherwise is reported with what it wrote to standard error.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "expect.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::masked;

// Crashes leave no core file; the sanitizers leave the fatal signals to the
// child, as they do for programs that handle them, and do not look for leaks
// in a child that exits while its copies of the parent's other threads are
// gone.
Completed run_death(std::vector<std::string> args) {
  // Both the soft and the hard limit become 0. A process without privilege cannot raise a hard
  // limit again, so this lasts for the rest of this test process. The runner and the children it
  // starts get it by inheritance, so it has to be set before the run.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  vesk::e2e::Invocation::Environment env;
  for (const char* variable : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* inherited = std::getenv(variable);
    // The inherited options come first because the sanitizers read the list from left to right and
    // a later setting of the same option wins. An inherited handle_segv=1 thus becomes
    // handle_segv=1:handle_segv=0:..., which ends as 0, while unrelated options stay in force.
    // With nothing inherited, no leading colon is added.
    std::string options = inherited != nullptr ? std::string(inherited) + ":" : "";
    // The abort signal is in the list since some of the statements under test end by std::abort,
    // and the reports are expected to name SIGABRT as the way the child died.
    env[variable] = options + "handle_segv=0:handle_sigbus=0:handle_abort=0:detect_leaks=0";
  }
  // Only the two sanitizer variables are passed here; the filters and the thread count come from
  // the caller.
  return vesk::e2e::run({"vesk-runner-death", std::move(args), std::move(env)});
}

TEST(DeathTests, PassSideBySideAtAnyThreadCount) {
  // One thread runs the death tests one after another, and four let several children be alive at
  // once. The same expectations hold for both, so a result that depends on what runs beside it
  // shows up here.
  for (const char* threads : {"--test-threads=1", "--test-threads=4"}) {
    SCOPED_TRACE(threads);
    // The two filters pick the passing groups by a part of their names and leave out the reports::
    // tests, which fail on purpose. Without --show-output the captured text of a passing test
    // would not be printed, and the check on the child's line below would find nothing.
    const Completed done = run_death({threads, "--show-output", "dies::", "exits::"});
    EXPECT_EQ(done.status, 0) << done.out;
    // What the dying children write to standard error must not leak into the runner's own, even
    // when the tests pass.
    EXPECT_EQ(done.err, "");
    // The match stops after the failed count, so the time taken and the counts that follow do not
    // matter.
    EXPECT_NE(done.out.find("test result: ok. 7 passed; 0 failed;"), std::string::npos) << done.out;
    // What the child printed is the test's output, not the runner's.
    EXPECT_NE(done.out.find("---- dies::prints_to_the_tests_output stdout ----\n"
                            "printed by the child\n"),
              std::string::npos)
        << done.out;
  }
}

TEST(DeathTests, ReportHowTheChildEndedInstead) {
  // With one thread the result lines come in name order, which the comparison of the whole output
  // relies on.
  const Completed done = run_death({"--test-threads=1", "reports::"});
  // This joins a test's name to the position of its assertion: it starts with the quote that
  // closes the thread name and ends before the line and column, such as 115:3. Those numbers are
  // lines of the fixture, so moving code there means changing them here.
  const std::string at =
      "' ({tid}) panicked at crates/vesk-runtime/tests/fixtures/death_tests.cpp:";
  // The whole output is compared, with the thread id and the time masked. Two of the tests, such
  // as statement_returns at 83:3 and 84:3, report twice, so a failed check there lets the test go
  // on. An unusable pattern gives an error line in place of the ended and stderr lines. Further
  // lines of standard error are indented by eight spaces, the width of "stderr: ". The 7 filtered
  // out are the passing tests of the case above.
  EXPECT_EQ(masked(done.out),
            "\n"
            "running 7 tests\n"
            "test reports::assertion_stops_the_test ... FAILED\n"
            "test reports::exits_with_status_0 ... FAILED\n"
            "test reports::other_status_or_a_signal ... FAILED\n"
            "test reports::pattern_is_not_a_regular_expression ... FAILED\n"
            "test reports::statement_returns ... FAILED\n"
            "test reports::statement_throws ... FAILED\n"
            "test reports::stderr_does_not_match ... FAILED\n"
            "\n"
            "failures:\n"
            "\n"
            "---- reports::assertion_stops_the_test stdout ----\n"
            "\n"
            "thread 'reports::assertion_stops_the_test" +
                at +
                "115:3:\n"
                "assertion `dies` failed\n"
                "  expr: parse(\"1\")\n"
                " ended: returned from the statement\n"
                "stderr: (empty)\n"
                "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n"
                "\n"
                "---- reports::exits_with_status_0 stdout ----\n"
                "\n"
                "thread 'reports::exits_with_status_0" +
                at +
                "93:3:\n"
                "assertion `dies` failed\n"
                "  expr: std::exit(0)\n"
                " ended: exited with status 0\n"
                "stderr: (empty)\n"
                "\n"
                "---- reports::other_status_or_a_signal stdout ----\n"
                "\n"
                "thread 'reports::other_status_or_a_signal" +
                at +
                "97:3:\n"
                "assertion `exits with status 3` failed\n"
                "  expr: std::_Exit(4)\n"
                " ended: exited with status 4\n"
                "stderr: (empty)\n"
                "\n"
                "thread 'reports::other_status_or_a_signal" +
                at +
                "98:3:\n"
                "assertion `exits with status 3, stderr matching \"disk\"` failed\n"
                "  expr: give_up(\"disk full\")\n"
                " ended: died by SIGABRT\n"
                "stderr: giving up: disk full\n"
                "\n"
                "---- reports::pattern_is_not_a_regular_expression stdout ----\n"
                "\n"
                "thread 'reports::pattern_is_not_a_regular_expression" +
                at +
                "111:3:\n"
                "assertion `dies, stderr matching \"(\"` failed\n"
                "  expr: std::abort()\n"
                " error: not a regular expression: Mismatched '(' and ')' in regular "
                "expression\n"
                "\n"
                "---- reports::statement_returns stdout ----\n"
                "\n"
                "thread 'reports::statement_returns" +
                at +
                "83:3:\n"
                "assertion `dies` failed\n"
                "  expr: parse(\"1\")\n"
                " ended: returned from the statement\n"
                "stderr: (empty)\n"
                "\n"
                "thread 'reports::statement_returns" +
                at +
                "84:3:\n"
                "assertion `exits with status 0` failed\n"
                "  expr: parse(\"1\")\n"
                " ended: returned from the statement\n"
                "stderr: (empty)\n"
                "\n"
                "---- reports::statement_throws stdout ----\n"
                "\n"
                "thread 'reports::statement_throws" +
                at +
                "88:3:\n"
                "assertion `dies` failed\n"
                "  expr: parse(\"\")\n"
                " ended: threw std::invalid_argument(\"empty text\")\n"
                "stderr: (empty)\n"
                "\n"
                "thread 'reports::statement_throws" +
                at +
                "89:3:\n"
                "assertion `exits with status 1` failed\n"
                "  expr: throw std::string(\"disk\")\n"
                " ended: threw std::string\n"
                "stderr: (empty)\n"
                "\n"
                "---- reports::stderr_does_not_match stdout ----\n"
                "\n"
                "thread 'reports::stderr_does_not_match" +
                at +
                "102:3:\n"
                "assertion `dies, stderr matching \"out of memory\"` failed\n"
                "  expr: { say(\"disk full\\nretrying\\n\"); std::_Exit(1); }\n"
                " ended: exited with status 1\n"
                "stderr: disk full\n"
                "        retrying\n"
                "\n"
                "\n"
                "failures:\n"
                "    reports::assertion_stops_the_test\n"
                "    reports::exits_with_status_0\n"
                "    reports::other_status_or_a_signal\n"
                "    reports::pattern_is_not_a_regular_expression\n"
                "    reports::statement_returns\n"
                "    reports::statement_throws\n"
                "    reports::stderr_does_not_match\n"
                "\n"
                "test result: FAILED. 0 passed; 7 failed; 0 ignored; 0 measured; 7 filtered out; "
                "finished in {S}s\n"
                "\n");
  // The children's standard error appears inside the reports on standard output, and nowhere else.
  EXPECT_EQ(done.err, "");
  // Failed tests give 101, the status Rust's test harness uses too.
  EXPECT_EQ(done.status, 101);
}

}  // namespace
