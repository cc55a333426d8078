// The terse report: result characters, line wrapping, failure lines, its end
// and its listing.
#include "test_runner/report/formats/terse.hpp"

#include <gtest/gtest.h>

#include <string>

#include "report_test_support.hpp"

namespace vesk::test_runner {
namespace {

using namespace std::chrono_literals;
using format_tests::deliver;
using format_tests::entry_named;
using format_tests::RecordingSink;
using format_tests::result_of;

struct TerseRun : format_tests::FormatRun {
  // The default palette adds no sequences, so tests that don't pass one can compare plain text.
  explicit TerseRun(bool show_output = false, Palette palette = Palette())
      : FormatRun(make_terse_formatter, show_output, std::move(palette)) {}
};

// The counter is written as soon as a line holds 87 characters, even if no test follows. With 87
// tests the line is already closed when the summary's leading newline arrives, which shows as a
// blank line; with 88 that newline ends the line of the single last dot. 175 is two full lines and
// one more, so the second counter reads 174/175.
TEST(TerseFormat, WrapsAfter87ResultCharacters) {
  const struct {
    std::size_t passing;
    std::string expected;
  } cases[] = {
      {87, "\nrunning 87 tests\n" + std::string(87, '.') + " 87/87\n" +
               "\ntest result: ok. 87 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
               "finished in 0.00s\n\n"},
      {88, "\nrunning 88 tests\n" + std::string(87, '.') + " 87/88\n" + "." +
               "\ntest result: ok. 88 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
               "finished in 0.00s\n\n"},
      {175, "\nrunning 175 tests\n" + std::string(87, '.') + " 87/175\n" + std::string(87, '.') +
                " 174/175\n" + "." +
                "\ntest result: ok. 175 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
                "finished in 0.00s\n\n"},
  };
  // One entry serves for all results, as a passed test's name is not written here and just the
  // number of reports matters.
  const TestEntry entry = entry_named("many::t00000");
  for (const auto& c : cases) {
    TerseRun run;
    run.start(c.passing);
    for (std::size_t i = 0; i < c.passing; ++i) run.report(result_of(entry, OutcomeKind::passed));
    EXPECT_TRUE(run.format->run_end(run.state));
    EXPECT_EQ(run.sink.text(), c.expected) << c.passing << " tests";
  }
}

TEST(TerseFormat, FailureLineStandsAloneAndColoursFollowTheOutcome) {
  // Visible markers stand in for the colour sequences, so the expected text shows exactly which
  // words are painted and where the reset follows.
  TerseRun run(false, Palette::from_sequences(8, "<R>", "<G>", "<Y>", "<C>", "<0>"));
  run.start(3);
  // No result character is pending at this point, so the failure line starts without a progress
  // counter before it.
  run.report(result_of(entry_named("a::fails"), OutcomeKind::failed, "boom\n"));
  // Written at once, not kept for the end.
  EXPECT_EQ(run.sink.text(), "\nrunning 3 tests\na::fails --- <R>FAILED<0>\n");
  // These two share a line after the failure, each character painted by itself: green for the dot,
  // yellow for the "i".
  run.report(result_of(entry_named("b::passes"), OutcomeKind::passed));
  run.report(result_of(entry_named("c::ignored"), OutcomeKind::ignored));
  run.state.duration = 250ms;
  EXPECT_FALSE(run.format->run_end(run.state));
  EXPECT_EQ(run.sink.text(),
            "\nrunning 3 tests\n"
            "a::fails --- <R>FAILED<0>\n"
            "<G>.<0><Y>i<0>"
            "\nfailures:\n\n---- a::fails stdout ----\nboom\n\n"
            "\nfailures:\n    a::fails\n"
            "\ntest result: <R>FAILED<0>. 1 passed; 1 failed; 1 ignored; 0 measured; 0 filtered "
            "out; finished in 0.25s\n\n");
}

// Three dots are on the line when the failure arrives. They are closed with " 3/5" so that the
// failure gets a line to itself, and the next dot starts afresh below it. The failure message
// appears later, as a "note:" line after the test's output.
TEST(TerseFormat, ProgressCounterClosesAPartLineBeforeAFailure) {
  TerseRun run;
  run.start(5);
  const TestEntry passing = entry_named("p::ok");
  for (int i = 0; i < 3; ++i) run.report(result_of(passing, OutcomeKind::passed));
  run.report(
      result_of(entry_named("x::bad"), OutcomeKind::failed_with_message, "out\n", 2ms, "why"));
  run.report(result_of(passing, OutcomeKind::passed));
  EXPECT_FALSE(run.format->run_end(run.state));
  EXPECT_EQ(run.sink.text(),
            "\nrunning 5 tests\n"
            "... 3/5\n"
            "x::bad --- FAILED\n"
            "."
            "\nfailures:\n\n---- x::bad stdout ----\nout\nnote: why\n"
            "\nfailures:\n    x::bad\n"
            "\ntest result: FAILED. 4 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 0.00s\n\n");
}

// A time failure counts as failed and makes run_end() return false, yet neither its name nor its
// output "late" is listed, so both failures headings stand empty. The 131ms of the run are shown
// with two decimals as 0.13s.
TEST(TerseFormat, TimeFailureGetsAFailureLineAndEmptyFailuresSection) {
  TerseRun run;
  run.start(1);
  run.report(result_of(entry_named("t::slow"), OutcomeKind::time_failed, "late\n", 130ms));
  run.state.duration = 131ms;
  EXPECT_FALSE(run.format->run_end(run.state));
  EXPECT_EQ(run.sink.text(),
            "\nrunning 1 test\n"
            "t::slow --- FAILED\n"
            "\nfailures:\n\nfailures:\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 0.13s\n\n");
}

// The notice is written straight behind the 86 dots and ends the line itself, but it is no result
// character. The next dot is therefore still the 87th and brings the counter 87/88, although it
// stands alone on its line.
TEST(TerseFormat, LongRunningNoticeLeavesTheCountersAlone) {
  TerseRun run;
  // The second argument is the shuffle seed, which is added to the opening line.
  run.start(88, 42);
  const TestEntry entry = entry_named("many::t00001");
  for (int i = 0; i < 86; ++i) run.report(result_of(entry, OutcomeKind::passed));
  run.format->long_running(entry_named("many::t00086"));
  run.report(result_of(entry, OutcomeKind::passed));
  run.report(result_of(entry, OutcomeKind::passed));
  EXPECT_TRUE(run.format->run_end(run.state));
  EXPECT_EQ(run.sink.text(),
            "\nrunning 88 tests (shuffle seed: 42)\n" + std::string(86, '.') +
                "test many::t00086 has been running for over 60 seconds\n"
                ". 87/88\n"
                "."
                "\ntest result: ok. 88 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
                "finished in 0.00s\n\n");
}

// The same passed result is reported in both cases. The flag adds two sections before the summary,
// first the output and then the list of names; the result character is the same either way.
TEST(TerseFormat, ShowOutputWritesTheSuccessesSection) {
  const TestEntry entry = entry_named("p::prints");
  const struct {
    bool show_output;
    std::string expected;
  } cases[] = {
      {false,
       "\nrunning 1 test\n."
       "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
       "finished in 0.00s\n\n"},
      {true,
       "\nrunning 1 test\n."
       "\nsuccesses:\n\n---- p::prints stdout ----\nhello\n\n"
       "\nsuccesses:\n    p::prints\n"
       "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
       "finished in 0.00s\n\n"},
  };
  for (const auto& c : cases) {
    TerseRun run(c.show_output);
    run.start(1);
    run.report(result_of(entry, OutcomeKind::passed, "hello\n"));
    EXPECT_TRUE(run.format->run_end(run.state));
    EXPECT_EQ(run.sink.text(), c.expected) << "show output: " << c.show_output;
  }
}

// The note after the summary needs two things: the ignored test is the sole one of the run, and it
// has a message. Each of the last two cases takes away one of them.
TEST(TerseFormat, NotesTheIgnoreMessageOfASingleIgnoredTest) {
  TestEntry with_message = entry_named("fixture::ignored_with_message");
  with_message.ignore = true;
  with_message.ignore_message = "needs an accelerator";
  TestEntry without_message = entry_named("fixture::ignored");
  without_message.ignore = true;
  const TestEntry passing = entry_named("fixture::passes");

  // Shared by the two cases with a lone test, so they differ in nothing but the note. The third
  // case has a passed test too and spells out its own summary.
  const std::string one_ignored =
      "\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out; "
      "finished in 0.00s\n\n";
  const struct {
    const char* label;
    std::vector<CompletedTest> results;
    std::string expected;
  } cases[] = {
      {"alone, with a message",
       {result_of(with_message, OutcomeKind::ignored)},
       "\nrunning 1 test\ni" + one_ignored +
           "test: fixture::ignored_with_message, ignore_message: needs an accelerator\n\n"},
      {"alone, without a message",
       {result_of(without_message, OutcomeKind::ignored)},
       "\nrunning 1 test\ni" + one_ignored},
      {"beside another test",
       {result_of(with_message, OutcomeKind::ignored), result_of(passing, OutcomeKind::passed)},
       "\nrunning 2 tests\ni."
       "\ntest result: ok. 1 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out; "
       "finished in 0.00s\n\n"},
  };
  for (const auto& c : cases) {
    TerseRun run;
    // The announced count comes from the case itself, which also selects "1 test" or "2 tests" in
    // the opening line.
    run.start(c.results.size());
    for (const CompletedTest& result : c.results) run.report(result);
    // Ignored tests don't fail a run, even one in which nothing passed.
    EXPECT_TRUE(run.format->run_end(run.state));
    EXPECT_EQ(run.sink.text(), c.expected) << c.label;
  }
}

// A listing has its own factory and needs no run around it. Its start and end calls add no text in
// this format, so the entries make up the whole output.
TEST(TerseFormat, ListingIsOneLinePerEntry) {
  RecordingSink sink;
  OutputWriter out(sink);
  const auto format = make_terse_listing(out);
  format->listing_start();
  format->listed_test(
      entry_named("tests::amp_block_layouts_are_bijections", TestKind::unclassified),
      ListingType::test);
  format->listed_test(entry_named("bench::pack"), ListingType::benchmark);
  // The totals are handed over but not printed: the expected text ends with the benchmark's line.
  format->listing_end(ListingCounts{1, 1, 0});
  EXPECT_EQ(sink.text(), "tests::amp_block_layouts_are_bijections: test\nbench::pack: benchmark\n");
}

}  // namespace
}  // namespace vesk::test_runner
