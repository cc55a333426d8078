// The terse report end to end: line wrapping at scale, every outcome, the
// failure that opens a run, and the terse listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::masked;
using vesk::e2e::run;

// One full row of the terse report, a dot for each of 87 passing tests. The expected texts are
// built from it, so 200 tests come out as two full rows and a rest of 200 - 174 = 26 dots.
const std::string dots_87(87, '.');

// The counts sit on and around the wrap. A full row is closed by the running count and a line
// break, even when it is the last: with 87 tests the break before "test result" then shows as a
// blank line. With 88 the last dot stands alone on a second row, gets no count, and the same break
// merely ends that row.
TEST(TerseReport, ManyPassingTestsWrapAfter87Characters) {
  const struct {
    const char* count;
    // A std::string and not a literal, as the text is joined from dots_87 at run time.
    std::string expected;
  } cases[] = {
      {"87", "\nrunning 87 tests\n" + dots_87 + " 87/87\n" +
                 "\ntest result: ok. 87 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
                 "finished in {S}s\n\n"},
      {"88", "\nrunning 88 tests\n" + dots_87 + " 87/88\n" +
                 ".\ntest result: ok. 88 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
                 "finished in {S}s\n\n"},
      {"200", "\nrunning 200 tests\n" + dots_87 + " 87/200\n" + dots_87 + " 174/200\n" +
                  std::string(26, '.') +
                  "\ntest result: ok. 200 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
                  "finished in {S}s\n\n"},
  };
  for (const auto& c : cases) {
    // Three ways to ask for the same report, so the three counts make nine runs. Two of them leave
    // the number of threads open: passing tests all print the same dot, so the order in which they
    // finish cannot show.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q"}, std::vector<std::string>{"--format", "terse"},
          std::vector<std::string>{"--format=terse", "--test-threads=1"}}) {
      // The count reaches the program through its environment, not as an argument, which is why
      // the table holds it as text.
      const Completed done = run({"vesk-runner-many", args, {{"VESK_MANY_TESTS", c.count}}});
      // The elapsed time differs from run to run, so the output is compared in its masked form,
      // with {S} in place of the seconds. The message names the count and the first argument,
      // enough to tell the nine runs apart.
      EXPECT_EQ(masked(done.out), c.expected) << c.count << " tests, " << args.front();
      EXPECT_EQ(done.err, "");
      EXPECT_EQ(done.status, 0);
    }
  }
}

// One thread keeps the tests in table order, which the expected text depends on: it fixes both the
// place of each failure between the dots and the running counts.
TEST(TerseReport, EveryOutcomeOfTheFixture) {
  const Completed done = run({"vesk-runner-fixture", {"-q", "--test-threads=1"}, {}});
  // A failure needs a line of its own, so an open row is closed first with the count so far:
  // "ii.." holds tests 4 to 7 and ends in 7/17. Failures in a row have no open row between them
  // and print no count, nor does the last row, "....". The sum is 9 dots, 6 failures and 2
  // ignored, 17 in all. returns_status printed nothing, so it is in the list of names but has no
  // output block. The backtrace note comes once, under the first panic. Positions are lines and
  // columns of the fixture source, so moving code there changes this text.
  EXPECT_EQ(masked(done.out),
            "\n"
            "running 17 tests\n"
            ". 1/17\n"
            "fixture::child_thread_output --- FAILED\n"
            "fixture::fails --- FAILED\n"
            "ii.. 7/17\n"
            "fixture::returns_status --- FAILED\n"
            ". 9/17\n"
            "fixture::should_panic_but_returns --- FAILED\n"
            "fixture::should_panic_non_text --- FAILED\n"
            ". 12/17\n"
            "fixture::should_panic_wrong_message --- FAILED\n"
            "....\n"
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
            "test result: FAILED. 9 passed; 6 failed; 2 ignored; 0 measured; 0 filtered out; "
            "finished in {S}s\n"
            "\n");
  EXPECT_EQ(done.err, "");
  // A run with failed tests exits with 101; ignored tests alone leave the status at 0, as
  // EndOfARunOfOneTest shows.
  EXPECT_EQ(done.status, 101);
}

// The counterpart of a failure after dots: no row is open yet, so the failure line follows the
// header directly, with no count before it.
TEST(TerseReport, FailureOfTheFirstTestOpensTheRun) {
  const Completed done = run({"vesk-broken-layout", {"-q"}, {}});
  // The program has a single test, so the order is fixed without limiting the threads.
  EXPECT_EQ(masked(done.out),
            "\n"
            "running 1 test\n"
            "tests::amp_block_layouts_are_bijections --- FAILED\n"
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
  EXPECT_EQ(done.status, 101);
}

// What comes around the summary when one test of the fixture's 17 is selected, hence 16 filtered
// out: an ignore message goes after the summary, the output of a passing test before it.
TEST(TerseReport, EndOfARunOfOneTest) {
  const struct {
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      // The one test is ignored with a message: the note after the summary.
      {{"ignored_with_message"},
       "\n"
       "running 1 test\n"
       "i\n"
       "test result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 16 filtered out; "
       "finished in {S}s\n"
       "\n"
       "test: fixture::ignored_with_message, ignore_message: needs an accelerator\n"
       "\n"},
      {{"--show-output", "prints_and_passes"},
       "\n"
       "running 1 test\n"
       ".\n"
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
       "\n"},
  };
  for (const auto& c : cases) {
    // The table entry is const, so -q is added to a copy. It comes after the name filter, which
    // also shows that options are accepted behind a filter.
    std::vector<std::string> args = c.args;
    args.push_back("-q");
    const Completed done = run({"vesk-runner-fixture", args, {}});
    EXPECT_EQ(masked(done.out), c.expected);
    EXPECT_EQ(done.status, 0);
  }
}

// The terse listing is names alone, without the blank line and total that the normal listing ends
// with. A filter that matches nothing therefore prints nothing at all, and still succeeds.
TEST(TerseReport, Listing) {
  const struct {
    const char* program;
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {"vesk-gemm-e2e", {"--list", "-q"}, "tests::amp_block_layouts_are_bijections: test\n"},
      {"vesk-gemm-e2e",
       {"--list", "--format=terse"},
       "tests::amp_block_layouts_are_bijections: test\n"},
      {"vesk-runner-fixture", {"--list", "-q", "no_such_test"}, ""},
      {"vesk-runner-fixture",
       {"--list", "-q"},
       "doc/src/lib.cpp - pack (line 10): test\n"
       "fixture::child_thread_output: test\n"
       "fixture::fails: test\n"
       "fixture::ignored: test\n"
       "fixture::ignored_with_message: test\n"
       "fixture::passes: test\n"
       "fixture::prints_and_passes: test\n"
       "fixture::returns_status: test\n"
       "fixture::should_panic: test\n"
       "fixture::should_panic_but_returns: test\n"
       "fixture::should_panic_non_text: test\n"
       "fixture::should_panic_substring: test\n"
       "fixture::should_panic_wrong_message: test\n"
       "fixture::sleeps: test\n"
       "fixture::weird \"name\"\t\x1b é/&<>: test\n"
       "integration_case: test\n"
       "top_level: test\n"},
  };
  for (const auto& c : cases) {
    const Completed done = run({c.program, c.args, {}});
    // Compared unmasked, as a listing holds no times or thread ids. The odd name is printed raw,
    // with its quotes, tab and escape byte; in the literal, the space after \x1b also ends the hex
    // escape.
    EXPECT_EQ(done.out, c.expected);
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.status, 0);
  }
}

}  // namespace
