// Fixtures, shared resources, parameterised and typed tests, sections and
// free-text names, end to end through vesk-runner-structure: every test they
// make is an ordinary test of the table, listed, selected and reported like
// any other. Bazel's test filter comes in here too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::masked;
using vesk::e2e::run;

// The one program that the tests below start. They steer it by arguments and environment; with
// VESK_FIXTURE_FAIL set, tests that pass in a plain run fail, which is how the failure reports are
// reached.
const char* const program = "vesk-runner-structure";

// The full table, in byte order, so capitals come before small letters. Values without a label are
// numbered from 0 (values::words::0), labelled ones carry the label (values::bases::hex), and
// typed tests end in the name of the type.
TEST(TestStructure, EveryFormListsItsTestsByName) {
  const Completed done = run({program, {"--list"}, {}});
  // The total of 37 is the base of the filtered-out counts further down: 36 when one test runs, 35
  // when two do, 10 when the shared:: tests are skipped. A test added to the fixture changes them
  // all.
  EXPECT_EQ(done.out,
            "FailingSetUp::runs_no_body_after_a_failed_set_up: test\n"
            "FailingTearDown::fails_in_its_tear_down: test\n"
            "Parses a value after an equals sign: --width=3 (and \"quotes\"): test\n"
            "Workspace::delete: test\n"
            "Workspace::ignored: test\n"
            "Workspace::is_made_for_every_section: test\n"
            "Workspace::reaches_its_members: test\n"
            "free text; with [brackets], #hash and ${dollar}: test\n"
            "ignored free text: test\n"
            "sections::run_once_per_leaf: test\n"
            "shared::is_made_once::0: test\n"
            "shared::is_made_once::1: test\n"
            "shared::is_made_once::2: test\n"
            "shared::is_made_once::3: test\n"
            "shared::is_made_once::4: test\n"
            "shared::is_made_once::5: test\n"
            "shared::is_made_once::6: test\n"
            "shared::is_made_once::7: test\n"
            "shared::unavailable::0: test\n"
            "shared::unavailable::1: test\n"
            "types::add::int: test\n"
            "types::add::signed char: test\n"
            "types::add::unsigned long: test\n"
            "types::ignored::const char*: test\n"
            "types::start_empty::std::map<std::string, int>: test\n"
            "types::start_empty::std::string: test\n"
            "types::start_empty::std::vector<int>: test\n"
            "values::all_fail::0: test\n"
            "values::all_fail::1: test\n"
            "values::are_small::0: test\n"
            "values::are_small::1: test\n"
            "values::are_small::2: test\n"
            "values::bases::binary: test\n"
            "values::bases::hex: test\n"
            "values::bases::octal: test\n"
            "values::words::0: test\n"
            "values::words::1: test\n"
            "\n"
            "37 tests, 0 benchmarks\n");
  EXPECT_EQ(done.status, 0);
}

// The position is that of the name as written: the fixture test's name, the
// name of the test the values or types make, the free text's literal.
TEST(TestStructure, GeneratedTestsCarryThePositionOfTheirDeclaration) {
  // --exact holds for all four names, and a test is listed if it equals one of them. The listing
  // keeps the order of the table, not of the command line: the free-text test is given last and
  // comes first.
  const Completed done =
      run({program,
           {"--list", "-Zunstable-options", "--format", "json", "--exact",
            "Workspace::reaches_its_members", "values::bases::hex", "types::add::int",
            "Parses a value after an equals sign: --width=3 (and \"quotes\")"},
           {{"VESK_TEST_EXPERIMENTAL", "1"}}});
  // Columns count from the start of the name to just past its end. For int, 20 to 23 is three
  // characters; for hex, 21 to 26 is five, as the quotes of the literal count too. The free text
  // is 61 characters long, and its two backslashes and outer quotes make it 65, from 16 to 81.
  // These numbers follow the fixture sources and change when code there moves.
  EXPECT_EQ(done.out,
            "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
            "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"Parses a value after "
            "an equals sign: --width=3 (and \\\"quotes\\\")\", \"ignore\": false, "
            "\"ignore_message\": \"\", \"source_path\": "
            "\"crates/vesk-runtime/tests/fixtures/structure_sections.cpp\", \"start_line\": 34, "
            "\"start_col\": 16, \"end_line\": 34, \"end_col\": 81 }\n"
            "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": "
            "\"Workspace::reaches_its_members\", \"ignore\": false, \"ignore_message\": \"\", "
            "\"source_path\": \"crates/vesk-runtime/tests/fixtures/structure_fixtures.cpp\", "
            "\"start_line\": 47, \"start_col\": 24, \"end_line\": 47, \"end_col\": 43 }\n"
            "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"types::add::int\", "
            "\"ignore\": false, \"ignore_message\": \"\", \"source_path\": "
            "\"crates/vesk-runtime/tests/fixtures/structure_generated.cpp\", \"start_line\": 28, "
            "\"start_col\": 20, \"end_line\": 28, \"end_col\": 23 }\n"
            "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"values::bases::hex\", "
            "\"ignore\": false, \"ignore_message\": \"\", \"source_path\": "
            "\"crates/vesk-runtime/tests/fixtures/structure_generated.cpp\", \"start_line\": 12, "
            "\"start_col\": 21, \"end_line\": 12, \"end_col\": 26 }\n"
            "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 4, \"benchmarks\": 0, "
            "\"total\": 4, \"ignored\": 0 }\n");
}

// Attributes on every form: ignored fixture, typed and free-text tests;
// expected failures of values and of free text.
TEST(TestStructure, RunsEveryFormWithItsAttributes) {
  // No failure is provoked here, so even the tests named for failing pass. One thread keeps the
  // lines in table order. Skipping shared:: takes out 10 of the 37 tests; those have their own
  // tests below.
  const Completed done = run({program, {"--test-threads=1", "--skip", "shared::"}, {}});
  // An expected failure shows as "- should panic" behind the name, which the listing does not
  // have, and counts as passed when the panic comes. An ignored test gives its reason if it has
  // one; types::ignored has none. The 27 tests divide into 24 passed and 3 ignored.
  EXPECT_EQ(masked(done.out),
            "\n"
            "running 27 tests\n"
            "test FailingSetUp::runs_no_body_after_a_failed_set_up ... ok\n"
            "test FailingTearDown::fails_in_its_tear_down ... ok\n"
            "test Parses a value after an equals sign: --width=3 (and \"quotes\") ... ok\n"
            "test Workspace::delete ... ok\n"
            "test Workspace::ignored ... ignored, no workspace here\n"
            "test Workspace::is_made_for_every_section ... ok\n"
            "test Workspace::reaches_its_members ... ok\n"
            "test free text; with [brackets], #hash and ${dollar} - should panic ... ok\n"
            "test ignored free text ... ignored, not yet\n"
            "test sections::run_once_per_leaf ... ok\n"
            "test types::add::int ... ok\n"
            "test types::add::signed char ... ok\n"
            "test types::add::unsigned long ... ok\n"
            "test types::ignored::const char* ... ignored\n"
            "test types::start_empty::std::map<std::string, int> ... ok\n"
            "test types::start_empty::std::string ... ok\n"
            "test types::start_empty::std::vector<int> ... ok\n"
            "test values::all_fail::0 - should panic ... ok\n"
            "test values::all_fail::1 - should panic ... ok\n"
            "test values::are_small::0 ... ok\n"
            "test values::are_small::1 ... ok\n"
            "test values::are_small::2 ... ok\n"
            "test values::bases::binary ... ok\n"
            "test values::bases::hex ... ok\n"
            "test values::bases::octal ... ok\n"
            "test values::words::0 ... ok\n"
            "test values::words::1 ... ok\n"
            "\n"
            "test result: ok. 24 passed; 0 failed; 3 ignored; 0 measured; 10 filtered out; "
            "finished in {S}s\n"
            "\n");
  EXPECT_EQ(done.status, 0);

  // The kind given to the typed tests shows as their JUnit class name.
  const Completed junit =
      run({program,
           {"-Zunstable-options", "--format", "junit", "--exact", "types::add::unsigned long"},
           {{"VESK_TEST_EXPERIMENTAL", "1"}}});
  // Only the start of the element is looked for, up to the name, so whatever attributes follow it,
  // and the rest of the report, are left open.
  EXPECT_NE(
      junit.out.find("<testcase classname=\"integration\" name=\"types::add::unsigned long\""),
      std::string::npos)
      << junit.out;
}

// The names are chosen for what they contain: a label, a type with a comma and a space, free text
// with quotes and something that looks like an option. Each has to arrive as one argument and
// match as a whole.
TEST(TestStructure, AGeneratedTestRunsAloneByItsExactName) {
  for (const char* name : {"values::bases::hex", "types::start_empty::std::map<std::string, int>",
                           "Parses a value after an equals sign: --width=3 (and \"quotes\")"}) {
    const Completed done = run({program, {"--exact", name}, {}});
    // With 36 of 37 filtered out, the name has selected its own test and no neighbour, such as the
    // other two start_empty tests.
    EXPECT_EQ(masked(done.out),
              "\n"
              "running 1 test\n"
              "test " +
                  std::string(name) +
                  " ... ok\n"
                  "\n"
                  "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; "
                  "36 filtered out; finished in {S}s\n"
                  "\n");
  }
}

// Tags are not part of the name: the listing is the same with or without the
// file of tags, which holds a line for each listed test with tags, names and
// tags encoded so that any of them stays on its line and in one piece.
TEST(TestStructure, TaggedTestsListAsBeforeAndWriteTheirTagsOnlyToTheTagsFile) {
  // Declared before the runs, so the directory and the tags file in it last until the test ends.
  const vesk::e2e::TempDir dir;
  const std::string tags_file = dir / "tags";
  // The listing without the variable is the yardstick for the one with it, so this test need not
  // repeat the names.
  const Completed plain = run({program, {"--list"}, {}});
  const Completed with_tags = run({program, {"--list"}, {{"VESK_LIST_TAGS_FILE", tags_file}}});
  EXPECT_EQ(with_tags.out, plain.out);
  EXPECT_EQ(with_tags.err, "");
  EXPECT_EQ(with_tags.status, 0);
  // A tab separates the name and its tags, so an entry can keep its spaces. The characters ; [ ]
  // and % are written as % and their hex code: the tag 50% becomes 50%25, and the semicolon in the
  // free text %3B. Spaces, quotes, #, $ and braces stay as they are. Two tests have tags, and the
  // other 35 get no line.
  EXPECT_EQ(vesk::e2e::read_file(tags_file),
            "Parses a value after an equals sign: --width=3 (and \"quotes\")\tparse\t50%25\n"
            "free text%3B with %5Bbrackets%5D, #hash and ${dollar}\tparse\twith space\n");

  // Only the listed tests count, and the file is written afresh.
  const Completed untagged = run(
      {program, {"--list", "--exact", "ignored free text"}, {{"VESK_LIST_TAGS_FILE", tags_file}}});
  // The total is in the singular for one test.
  EXPECT_EQ(untagged.out, "ignored free text: test\n\n1 test, 0 benchmarks\n");
  // The run before left two lines in the same file. Finding it empty shows that the old content is
  // dropped even when no listed test has a tag.
  EXPECT_EQ(vesk::e2e::read_file(tags_file), "");
}

// Every run enters one new section after the set-up; a failing section ends
// its own run only, and its report names the sections it is in.
TEST(TestStructure, AFailingSectionIsNamedAndTheOthersStillRun) {
  // The variable makes two of the sections fail, "second" and "row 0"; without it the same test
  // passes, as the run of every form shows.
  const Completed done =
      run({program, {"--exact", "sections::run_once_per_leaf"}, {{"VESK_FIXTURE_FAIL", "1"}}});
  // The body runs five times, once for each innermost section, and prints "set-up" at the start of
  // each: empty, nested > first, nested > second, row 0, row 1. The third and fourth fail, yet the
  // fifth still runs. Nested sections are joined by " > " in the report. Two panics in one test
  // count as one failure, and the backtrace note appears after the first only.
  EXPECT_EQ(masked(done.out),
            "\n"
            "running 1 test\n"
            "test sections::run_once_per_leaf ... FAILED\n"
            "\n"
            "failures:\n"
            "\n"
            "---- sections::run_once_per_leaf stdout ----\n"
            "set-up\n"
            "  empty\n"
            "set-up\n"
            "  nested\n"
            "    first\n"
            "set-up\n"
            "  nested\n"
            "    second\n"
            "\n"
            "thread 'sections::run_once_per_leaf' ({tid}) panicked at "
            "crates/vesk-runtime/tests/fixtures/structure_sections.cpp:23:7:\n"
            "assertion failed: !failing()\n"
            "second failed\n"
            "section: nested > second\n"
            "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n"
            "set-up\n"
            "  row 0\n"
            "\n"
            "thread 'sections::run_once_per_leaf' ({tid}) panicked at "
            "crates/vesk-runtime/tests/fixtures/structure_sections.cpp:29:7:\n"
            "assertion failed: !failing() || row != 0\n"
            "row failed\n"
            "section: row 0\n"
            "set-up\n"
            "  row 1\n"
            "\n"
            "\n"
            "failures:\n"
            "    sections::run_once_per_leaf\n"
            "\n"
            "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 36 filtered out; "
            "finished in {S}s\n"
            "\n");
  EXPECT_EQ(done.status, 101);
}

// The bodies' output tells the two cases apart: the failed set-up has no line from its body, while
// "the body ran" stands before the panic of the tear-down.
TEST(TestStructure, AFailingSetUpOrTearDownFailsTheTest) {
  // Two filters select the tests that match either, here one each. With one thread the set-up
  // failure is always first, and so is the one that carries the backtrace note.
  const Completed done = run({program,
                              {"--test-threads=1", "FailingSetUp::", "FailingTearDown::"},
                              {{"VESK_FIXTURE_FAIL", "1"}}});
  EXPECT_EQ(masked(done.out),
            "\n"
            "running 2 tests\n"
            "test FailingSetUp::runs_no_body_after_a_failed_set_up ... FAILED\n"
            "test FailingTearDown::fails_in_its_tear_down ... FAILED\n"
            "\n"
            "failures:\n"
            "\n"
            "---- FailingSetUp::runs_no_body_after_a_failed_set_up stdout ----\n"
            "\n"
            "thread 'FailingSetUp::runs_no_body_after_a_failed_set_up' ({tid}) panicked at "
            "crates/vesk-runtime/tests/fixtures/structure_fixtures.cpp:23:20:\n"
            "assertion failed: !failing()\n"
            "the set-up failed\n"
            "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n"
            "\n"
            "---- FailingTearDown::fails_in_its_tear_down stdout ----\n"
            "the body ran\n"
            "\n"
            "thread 'FailingTearDown::fails_in_its_tear_down' ({tid}) panicked at "
            "crates/vesk-runtime/tests/fixtures/structure_fixtures.cpp:27:40:\n"
            "assertion failed: !failing()\n"
            "the tear-down failed\n"
            "\n"
            "\n"
            "failures:\n"
            "    FailingSetUp::runs_no_body_after_a_failed_set_up\n"
            "    FailingTearDown::fails_in_its_tear_down\n"
            "\n"
            "test result: FAILED. 0 passed; 2 failed; 0 ignored; 0 measured; 35 filtered out; "
            "finished in {S}s\n"
            "\n");
  EXPECT_EQ(done.status, 101);
}

// Eight tests on eight threads ask at once for a resource that takes a while
// to make: each checks it was made once; it is destroyed after the last
// test, once.
TEST(TestStructure, ASharedResourceIsMadeOnceAndDestroyedAfterTheLastTest) {
  // As many threads as tests, so that all eight can ask while the resource is still being made.
  // The order of their lines is then open, and the checks below look at fixed parts of the output,
  // not at the whole.
  const Completed done = run({program, {"--test-threads=8", "shared::is_made_once"}, {}});
  EXPECT_EQ(done.status, 0) << done.out;
  const std::string summary = "\ntest result: ok. 8 passed;";
  const std::size_t result = done.out.find(summary);
  // Stops the test here if there is no such summary, since the checks on what follows it would
  // then mean little.
  ASSERT_NE(result, std::string::npos) << done.out;
  // The "s" and the blank line are the end of the summary, from "finished in ...s", so the
  // destruction is reported directly after the summary and is the last thing printed.
  EXPECT_TRUE(done.out.ends_with("s\n\nthe shared Counted is destroyed\n")) << done.out;
  // First and last occurrence at the same place means there is exactly one. Both searches would
  // also agree if the word were missing, which the check before this one rules out.
  EXPECT_EQ(done.out.find("destroyed"), done.out.rfind("destroyed")) << done.out;
}

// A resource that cannot be made fails every test that asks, each with the
// same report, and is not made again.
TEST(TestStructure, AResourceThatCannotBeMadeFailsEveryTestThatAsks) {
  const Completed done =
      run({program, {"--test-threads=1", "shared::unavailable"}, {{"VESK_FIXTURE_FAIL", "1"}}});
  // The part that both failures have in common. It starts after the thread name, which differs
  // between them, and stops before the backtrace note, which only the first has. The thread id is
  // already in its masked form, as the text is compared with masked output.
  const std::string report =
      " ({tid}) panicked at crates/vesk-runtime/tests/fixtures/structure_fixtures.cpp:42:19:\n"
      "assertion failed: !failing()\n"
      "no device\n";
  // Both reports give the same position, 42:19, that of the failure in making the resource and not
  // a place in either test. Neighbouring literals are joined before + applies, so each + has the
  // std::string report, or a string made from it, on one side.
  EXPECT_EQ(masked(done.out),
            "\n"
            "running 2 tests\n"
            "test shared::unavailable::0 ... FAILED\n"
            "test shared::unavailable::1 ... FAILED\n"
            "\n"
            "failures:\n"
            "\n"
            "---- shared::unavailable::0 stdout ----\n"
            "\n"
            "thread 'shared::unavailable::0'" +
                report +
                "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n"
                "\n"
                "---- shared::unavailable::1 stdout ----\n"
                "\n"
                "thread 'shared::unavailable::1'" +
                report +
                "\n"
                "\n"
                "failures:\n"
                "    shared::unavailable::0\n"
                "    shared::unavailable::1\n"
                "\n"
                "test result: FAILED. 0 passed; 2 failed; 0 ignored; 0 measured; 35 filtered "
                "out; finished in {S}s\n"
                "\n");
  EXPECT_EQ(done.status, 101);
}

// TESTBRIDGE_TEST_ONLY is one filter, exactly as if given on the command
// line, unless the command line gives filters of its own.
TEST(TestStructure, BazelsTestFilterIsOneFilterWhenTheCommandLineHasNone) {
  // The cases in turn: the variable selects by part of a name, giving three tests; --skip is not a
  // filter of its own, so the variable still counts and hex is taken out of the three; --exact
  // applies to the variable's value too; and a name on the command line replaces the variable, so
  // none of the bases is listed.
  const struct {
    const char* value;
    std::vector<std::string> args;
    const char* listed;
  } cases[] = {
      {"values::bases",
       {},
       "values::bases::binary: test\nvalues::bases::hex: test\n"
       "values::bases::octal: test\n\n3 tests, 0 benchmarks\n"},
      {"values::bases",
       {"--skip", "hex"},
       "values::bases::binary: test\n"
       "values::bases::octal: test\n\n2 tests, 0 benchmarks\n"},
      {"values::bases::hex", {"--exact"}, "values::bases::hex: test\n\n1 test, 0 benchmarks\n"},
      {"values::bases", {"types::add::int"}, "types::add::int: test\n\n1 test, 0 benchmarks\n"},
  };
  for (const auto& c : cases) {
    // --list leads and the arguments of the case follow, so the selection can be read from the
    // listing without running a test.
    std::vector<std::string> args = {"--list"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Completed done = run({program, args, {{"TESTBRIDGE_TEST_ONLY", c.value}}});
    EXPECT_EQ(done.out, c.listed) << c.value;
    EXPECT_EQ(done.status, 0) << c.value;
  }
  // Runs select the same way.
  const Completed run_filtered =
      run({program, {}, {{"TESTBRIDGE_TEST_ONLY", "Parses a value after"}}});
  // The value has spaces and still selects one test. Split into words, it would give the filter
  // "a", which matches far more names.
  EXPECT_NE(run_filtered.out.find("\nrunning 1 test\n"), std::string::npos) << run_filtered.out;
}

// The shards of a run split the generated tests between them like any others.
TEST(TestStructure, ShardsSplitGeneratedTests) {
  // Output of both shards in one string, as the test asks that each name turns up once in total,
  // not in which shard.
  std::string together;
  for (const char* index : {"0", "1"}) {
    // Two shards, with indices from 0. Both runs get the same filter, so they divide the same ten
    // values:: tests.
    const Completed done = run({program,
                                {"--test-threads=1", "values::"},
                                {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", index}}});
    together += done.out;
  }
  for (const char* name :
       {"values::are_small::0", "values::are_small::1", "values::are_small::2",
        "values::bases::binary", "values::bases::hex", "values::bases::octal", "values::words::0",
        "values::words::1", "values::all_fail::0", "values::all_fail::1"}) {
    // The words around the name pin down its result line: "test " in front, and a space behind it
    // so that a name cannot match the beginning of a longer one. The space also fits the all_fail
    // tests, whose names are followed by "- should panic".
    const std::string line = "test " + std::string(name) + " ";
    // Finding the line shows that no test is lost between the shards; the next check, that its
    // first and last places are the same, shows that none is in both.
    EXPECT_NE(together.find(line), std::string::npos) << name;
    EXPECT_EQ(together.find(line), together.rfind(line)) << name << " ran twice";
  }
}

}  // namespace
