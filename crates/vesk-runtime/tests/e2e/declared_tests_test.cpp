// Tests declared with the macros, end to end: one table in name order from
// two files, the positions the compiler gave, every attribute, the
// assertions' reports, and the programs refused before anything runs.
#include <gtest/gtest.h>

#include <string>

#include "expect.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::masked;
using vesk::e2e::run;

TEST(DeclaredTests, ListInNameOrderAcrossFiles) {
  const Completed done = run({"vesk-runner-macros", {"--list"}, {}});
  // Ignored tests are listed like the others, without a mark, and count towards the 12.
  EXPECT_EQ(done.out,
            "alpha::ignored: test\n"
            "alpha::ignored_with_reason: test\n"
            "alpha::integration: test\n"
            "alpha::passes: test\n"
            "alpha::should_panic: test\n"
            "alpha::should_panic_with_text: test\n"
            "alpha::throws: test\n"
            "macros::assert_with_message: test\n"
            "macros::eq_compares_integers_by_value: test\n"
            "macros::eq_shows_invisible_differences: test\n"
            "macros::ne_names_an_unprintable_type: test\n"
            "zeta::last_in_order: test\n"
            "\n"
            "12 tests, 0 benchmarks\n");
  EXPECT_EQ(done.status, 0);
}

// The position is that of the test's name in the source: line and column of
// its first character, then just past its last.
TEST(DeclaredTests, CarryTheirSourcePositionAndAttributes) {
  // With --exact each name has to match in full, so exactly two tests are described, one from each
  // source file. The JSON format is asked for together with -Zunstable-options and the
  // experimental variable.
  const Completed done = run({"vesk-runner-macros",
                              {"--list", "-Zunstable-options", "--format", "json", "--exact",
                               "alpha::ignored_with_reason", "zeta::last_in_order"},
                              {{"VESK_TEST_EXPERIMENTAL", "1"}}});
  // The columns cover only the last part of the name, without its alpha:: or zeta:: prefix.
  // ignored_with_reason has 19 characters and runs from column 18 to 37; last_in_order has 13 and
  // runs from 17 to 30. A test that is not ignored still carries the ignore_message field, left
  // empty. The ignored test is counted in the total of 2 as well as in ignored.
  EXPECT_EQ(
      done.out,
      "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
      "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": "
      "\"alpha::ignored_with_reason\", \"ignore\": true, \"ignore_message\": \"needs an "
      "accelerator\", \"source_path\": \"crates/vesk-runtime/tests/fixtures/macro_tests_b.cpp\", "
      "\"start_line\": 13, \"start_col\": 18, \"end_line\": 13, \"end_col\": 37 }\n"
      "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"zeta::last_in_order\", "
      "\"ignore\": false, \"ignore_message\": \"\", \"source_path\": "
      "\"crates/vesk-runtime/tests/fixtures/macro_tests_a.cpp\", \"start_line\": 17, "
      "\"start_col\": 17, \"end_line\": 17, \"end_col\": 30 }\n"
      "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 2, \"benchmarks\": 0, "
      "\"total\": 2, \"ignored\": 1 }\n");

  // The kind shows as the JUnit class name.
  const Completed junit =
      run({"vesk-runner-macros",
           {"-Zunstable-options", "--format", "junit", "--exact", "alpha::integration"},
           {{"VESK_TEST_EXPERIMENTAL", "1"}}});
  // Only the start of the element is matched, as what follows the name, such as a duration, can
  // differ between runs.
  EXPECT_NE(junit.out.find("<testcase classname=\"integration\" name=\"alpha::integration\""),
            std::string::npos)
      << junit.out;
}

// Covers passing, ignored, should-panic and failing tests in one run, and the text each kind of
// assertion leaves behind.
TEST(DeclaredTests, RunWithEveryOutcomeAndAssertionReport) {
  // Skipping "throws" drops alpha::throws, which has its own case below, so 11 of the 12 tests are
  // run. One thread keeps the lines in name order.
  const Completed done = run({"vesk-runner-macros", {"--test-threads=1", "--skip", "throws"}, {}});
  // The counts add up: 5 passed, 4 failed and 2 ignored make the 11, and 1 filtered out makes 12.
  // In plain C++, -1 == 4294967295u is true because -1 is converted to unsigned; the assertion
  // compares the mathematical values, so it fails and prints both as they are. Strings are shown
  // quoted and escaped, which makes a tab differ visibly from a space. A type that cannot be
  // printed is shown by its name. A message given to the assertion follows its report.
  EXPECT_EQ(masked(done.out),
            "\n"
            "running 11 tests\n"
            "test alpha::ignored ... ignored\n"
            "test alpha::ignored_with_reason ... ignored, needs an accelerator\n"
            "test alpha::integration ... ok\n"
            "test alpha::passes ... ok\n"
            "test alpha::should_panic - should panic ... ok\n"
            "test alpha::should_panic_with_text - should panic ... ok\n"
            "test macros::assert_with_message ... FAILED\n"
            "test macros::eq_compares_integers_by_value ... FAILED\n"
            "test macros::eq_shows_invisible_differences ... FAILED\n"
            "test macros::ne_names_an_unprintable_type ... FAILED\n"
            "test zeta::last_in_order ... ok\n"
            "\n"
            "failures:\n"
            "\n"
            "---- macros::assert_with_message stdout ----\n"
            "\n"
            "thread 'macros::assert_with_message' ({tid}) panicked at "
            "crates/vesk-runtime/tests/fixtures/macro_tests_a.cpp:23:3:\n"
            "assertion failed: header_read\n"
            "while reading the header\n"
            "\n"
            "---- macros::eq_compares_integers_by_value stdout ----\n"
            "\n"
            "thread 'macros::eq_compares_integers_by_value' ({tid}) panicked at "
            "crates/vesk-runtime/tests/fixtures/macro_tests_a.cpp:35:3:\n"
            "assertion `left == right` failed\n"
            "  left: -1\n"
            " right: 4294967295\n"
            "  expr: -1 == 4294967295u\n"
            "no wrap-around\n"
            "\n"
            "---- macros::eq_shows_invisible_differences stdout ----\n"
            "\n"
            "thread 'macros::eq_shows_invisible_differences' ({tid}) panicked at "
            "crates/vesk-runtime/tests/fixtures/macro_tests_a.cpp:27:3:\n"
            "assertion `left == right` failed\n"
            "  left: \"tab\\there\"\n"
            " right: \"tab here\"\n"
            "  expr: std::string(\"tab\\there\") == \"tab here\"\n"
            "\n"
            "---- macros::ne_names_an_unprintable_type stdout ----\n"
            "\n"
            "thread 'macros::ne_names_an_unprintable_type' ({tid}) panicked at "
            "crates/vesk-runtime/tests/fixtures/macro_tests_a.cpp:31:3:\n"
            "assertion `left != right` failed\n"
            "  left: <value of type `(anonymous namespace)::Opaque`>\n"
            " right: <value of type `(anonymous namespace)::Opaque`>\n"
            "  expr: Opaque{1} != Opaque{1}\n"
            "\n"
            "\n"
            "failures:\n"
            "    macros::assert_with_message\n"
            "    macros::eq_compares_integers_by_value\n"
            "    macros::eq_shows_invisible_differences\n"
            "    macros::ne_names_an_unprintable_type\n"
            "\n"
            "test result: FAILED. 5 passed; 4 failed; 2 ignored; 0 measured; 1 filtered out; "
            "finished in {S}s\n"
            "\n");
  EXPECT_EQ(done.err, "");
  // One failed test is enough for 101, however many others passed.
  EXPECT_EQ(done.status, 101);
}

// An exception that leaves the test body is caught by the runner and reported as a failure with
// its type and its what() text; the process goes on to its normal end instead of being terminated.
TEST(DeclaredTests, AnExceptionFailsTheTest) {
  const Completed done = run({"vesk-runner-macros", {"alpha::throws"}, {}});
  // A search is used, not a comparison of the whole output, so only the wording of the exception
  // line is fixed here.
  EXPECT_NE(done.out.find("uncaught exception of type `std::runtime_error`: disk full\n"),
            std::string::npos)
      << done.out;
  EXPECT_EQ(done.status, 101);
}

TEST(DeclaredTests, UnrunnableTablesAreRefusedBeforeAnythingRuns) {
  // Each refusal value selects one faulty table in the fixture, and error is all that may appear
  // on standard error. In duplicate_label the label "same" is added to refusals::labelled twice,
  // so both full names are equal and there is one position to give. The three tag cases each break
  // the rule differently: text outside the brackets, an empty group, and a semicolon inside one.
  const struct {
    const char* refusal;
    const char* error;
  } cases[] = {
      {"duplicate",
       "error: two tests are named `refusals::twice`, declared at refusals.cpp:7:1 and "
       "refusals.cpp:3:1\n"},
      {"empty", "error: the test declared at refusals.cpp:5:1 has an empty name\n"},
      // Tests made from the values of one declaration share its position.
      {"duplicate_label",
       "error: two tests are named `refusals::labelled::same`, both made by the test declared "
       "at crates/vesk-runtime/tests/fixtures/runner_refusals.cpp:44:23\n"},
      {"no_body", "error: the test `refusals::no_body` has no body\n"},
      {"table_no_body", "error: the test `table::has_none` has no body\n"},
      {"text_after_tags",
       "error: the test `refusals::tagged` has the tags `[fast]slow`, which are not `[tag]` "
       "groups of characters other than brackets, `;` and control characters\n"},
      {"empty_tag",
       "error: the test `refusals::tagged` has the tags `[fast][]`, which are not `[tag]` "
       "groups of characters other than brackets, `;` and control characters\n"},
      {"table_semicolon_tag",
       "error: the test `table::tagged` has the tags `[a;b]`, which are not `[tag]` groups of "
       "characters other than brackets, `;` and control characters\n"},
  };
  for (const auto& c : cases) {
    // Listing has to refuse the table just as running does, so a faulty program cannot be listed
    // as if it were sound.
    for (const char* argument : {"--list", "--test-threads=1"}) {
      const Completed done =
          run({"vesk-runner-refusals", {argument}, {{"VESK_FIXTURE_REFUSAL", c.refusal}}});
      EXPECT_EQ(done.err, c.error) << c.refusal;
      // Empty output shows that the check comes before the first line of a listing or a run, not
      // part of the way through.
      EXPECT_EQ(done.out, "") << c.refusal;
      // The status is the same 101 as for failed tests, so the error line is what tells the two
      // apart.
      EXPECT_EQ(done.status, 101) << c.refusal;
    }
  }
  // The same program with nothing wrong runs.
  const Completed fine = run({"vesk-runner-refusals", {"--list"}, {}});
  // Without the variable the fixture has one valid test, which shows that the refusals above come
  // from the selected fault and not from the program itself. The summary also uses the singular
  // for a single test.
  EXPECT_EQ(fine.out, "refusals::fine: test\n\n1 test, 0 benchmarks\n");
  EXPECT_EQ(fine.status, 0);
}

}  // namespace
