// Colour end to end: sequences from the terminal's description, only when
// colour is on, for the result words only.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "expect.hpp"
#include "process.hpp"
#include "time_masks.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::mask_time_suffixes;
using vesk::e2e::run;
using vesk::e2e::StdoutMode;

// What tput prints for a capability of the named terminal.
std::string tput(const std::string& term, const std::vector<std::string>& capability) {
  // The expected sequences come from the system's own terminal descriptions instead of being
  // written out here, so the tests follow whatever description the machine has for `term`.
  Invocation invocation("/usr/bin/tput", capability, {{"TERM", term}});
  return run(invocation).out;
}

std::string without_carriage_returns(std::string text) {
  // A terminal turns each line feed written to it into carriage return and line feed. Only that
  // pair is undone; a carriage return standing alone stays and fails the comparison.
  return std::regex_replace(text, std::regex("\r\n"), "\n");
}

Invocation in_terminal(std::vector<std::string> args, Invocation::Environment env) {
  Invocation invocation("vesk-gemm-e2e", std::move(args), std::move(env));
  invocation.stdout_mode = StdoutMode::terminal;
  return invocation;
}

// Both result words get the same pair of sequences and nothing else does. Two empty strings give
// the plain report, which the runs without colour are held to.
std::string passing_report(const std::string& green, const std::string& reset) {
  return "\n"
         "running 1 test\n"
         "test tests::amp_block_layouts_are_bijections ... " +
         green + "ok" + reset +
         "\n"
         "\n"
         "test result: " +
         green + "ok" + reset +
         ". 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in {S}s\n"
         "\n";
}

TEST(Colour, TerminalDescriptionGivesTheSequences) {
  for (const std::string term : {"xterm-256color", "xterm", "ansi", "screen"}) {
    const std::string green = tput(term, {"setaf", "2"});
    const std::string reset = tput(term, {"sgr0"});
    // An empty sequence would turn the expected report into the plain one, and the test could then
    // pass without any colour, so it stops here if tput gave nothing.
    ASSERT_FALSE(green.empty()) << term;
    // Inside a terminal the default setting and "always" have to give the same bytes.
    for (const Invocation& invocation :
         {in_terminal({}, {{"TERM", term}}), in_terminal({"--color=always"}, {{"TERM", term}})}) {
      const Completed done = run(invocation);
      EXPECT_EQ(vesk::e2e::mask_duration(without_carriage_returns(done.out)),
                passing_report(green, reset))
          << term;
      EXPECT_EQ(done.status, 0);
    }
    // always colours a pipe too.
    const Completed piped = run({"vesk-gemm-e2e", {"--color", "always"}, {{"TERM", term}}});
    EXPECT_EQ(vesk::e2e::mask_duration(piped.out), passing_report(green, reset)) << term;
  }
}

TEST(Colour, NothingIsColouredWhenColourIsOffOrTheTerminalUnknown) {
  const std::vector<Invocation> plain_runs = {
      in_terminal({}, {}),                                           // TERM unset
      in_terminal({}, {{"TERM", "no-such-terminal-anywhere"}}),      // unknown terminal
      in_terminal({"--color=never"}, {{"TERM", "xterm-256color"}}),  // switched off
      in_terminal({"--no-capture"}, {{"TERM", "xterm-256color"}}),   // auto needs capture
      in_terminal({}, {{"TERM", "xterm-256color"}, {"VESK_TEST_NOCAPTURE", "1"}}),
      Invocation("vesk-gemm-e2e", {}, {{"TERM", "xterm-256color"}}),  // auto, not a terminal
      Invocation("vesk-gemm-e2e", {"--color=always"}, {}),            // always, TERM unset
  };
  for (const Invocation& invocation : plain_runs) {
    const Completed done = run(invocation);
    // The list mixes terminal and pipe runs; the pipe's output has no carriage returns to remove,
    // so both can take the same path. The message names the first argument, if there is one.
    EXPECT_EQ(vesk::e2e::mask_duration(without_carriage_returns(done.out)), passing_report("", ""))
        << (invocation.args.empty() ? "" : invocation.args[0]);
    EXPECT_EQ(done.status, 0);
  }
}

TEST(Colour, FailuresAreRedAndIgnoredYellow) {
  const std::string term = "xterm-256color";
  const std::string red = tput(term, {"setaf", "1"});
  const std::string yellow = tput(term, {"setaf", "3"});
  const std::string reset = tput(term, {"sgr0"});
  const Completed done = run({"vesk-runner-fixture",
                              {"--color=always", "--test-threads=1", "fixture::fails",
                               "fixture::ignored_with_message", "--exact"},
                              {{"TERM", term}}});
  const std::string out = vesk::e2e::masked(done.out);
  // Fragments are enough here, since the failed test's own report stands between the result lines
  // and the summary.
  EXPECT_NE(out.find("test fixture::fails ... " + red + "FAILED" + reset + "\n"), std::string::npos)
      << out;
  // The colour spans the reason as well as the word "ignored": the reset comes only after
  // "accelerator".
  EXPECT_NE(out.find("test fixture::ignored_with_message ... " + yellow +
                     "ignored, needs an accelerator" + reset + "\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("test result: " + red + "FAILED" + reset + ". 0 passed; 1 failed; 1 ignored"),
            std::string::npos)
      << out;
  // The listing never uses colour.
  const Completed listing = run({"vesk-gemm-e2e", {"--color=always", "--list"}, {{"TERM", term}}});
  EXPECT_EQ(listing.out, "tests::amp_block_layouts_are_bijections: test\n\n1 test, 0 benchmarks\n");
}

// `text` without CSI sequences and the other control characters a terminal
// acts on (shift in/out among them); line feeds and tabs stay.
std::string without_control_sequences(const std::string& text) {
  // The sequence has to be tried first: escape itself lies in the range \x0b-\x1f, and removing it
  // alone would leave "[m" behind as visible text. The gap between \x08 and \x0b is what keeps tab
  // and line feed.
  static const std::regex control("\x1b\\[[0-9;?]*[@-~]|[\x01-\x08\x0b-\x1f\x7f]");
  return std::regex_replace(text, control, "");
}

TEST(Colour, PaddedDescriptionLeavesOnlyTheWordsAndSequences) {
  // vt100's reset carries the padding instruction "$<2>": a terminal waits,
  // nothing of it is shown. Every word the report colours is in these runs,
  // the time suffixes included.
  const std::vector<std::string> args = {"-Z", "unstable-options", "--report-time",
                                         "--test-threads=1"};
  for (const std::string format : {"pretty", "terse"}) {
    std::vector<std::string> coloured = args;
    coloured.insert(coloured.end(), {"--format", format, "--color=always"});
    std::vector<std::string> plain = args;
    plain.insert(plain.end(), {"--format", format, "--color=never"});
    const Invocation::Environment env = {
        {"TERM", "vt100"}, {"VESK_TEST_EXPERIMENTAL", "1"}, {"VESK_TEST_TIME_UNIT", "0,1000"}};
    // The two runs differ only in --color, so once the control sequences are gone their texts have
    // to agree.
    const Completed coloured_run = run({"vesk-runner-fixture", coloured, env});
    const Completed plain_run = run({"vesk-runner-fixture", plain, env});
    EXPECT_EQ(coloured_run.out.find("$<"), std::string::npos) << coloured_run.out;
    // Shows that colour was really on; without it the comparison below would also hold for two
    // plain outputs. \x0f is the shift in that ends vt100's reset, directly before the place of
    // the padding.
    EXPECT_NE(coloured_run.out.find("\x1b[m\x0f"), std::string::npos) << format;
    // Both outputs are stripped and masked in the same way, because measured times differ between
    // two runs even when the words are the same.
    EXPECT_EQ(mask_time_suffixes(vesk::e2e::masked(without_control_sequences(coloured_run.out))),
              mask_time_suffixes(vesk::e2e::masked(without_control_sequences(plain_run.out))))
        << format;
    // The fixture contains tests that fail, such as fixture::fails, so 101 is the expected end of
    // a full run.
    EXPECT_EQ(coloured_run.status, 101);
  }
}

}  // namespace
