// Test bodies written once and made into tests elsewhere, end to end through
// vesk-runner-patterns: a header of patterns included by two files, each
// instantiating its suites under prefixes of its own.
#include <gtest/gtest.h>

#include <string>

#include "expect.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::masked;
using vesk::e2e::run;

// Runs one executable three times: once to list its tests, once to list three of them as json with
// their source positions, and once to run them all. Together the runs show how a pattern's name,
// position and parameter reach the tests made from it. Names are built as prefix, suite, pattern
// and parameter, joined by "::". The expected texts depend on the fixture's header and source
// files, so moving a pattern or adding a parameter there changes the listing, the positions or the
// report here.
const char* const program = "vesk-runner-patterns";

// One test per pattern and type or value, under each instantiation's prefix;
// an instantiation sees only the patterns written before it (copy_equal is
// written between the `text` and `words` instantiations), and a suite that
// nothing instantiates makes no test.
TEST(Patterns, EveryInstantiationMakesATestPerPatternAndParameter) {
  // The 23 tests are patterns times parameters: named 2 x 2, numbers 2 x 2, small 2 x 3, text 2 x
  // 1, wide 2 x 2 and words 3 x 1. The last part of a name is a type, a given name such as
  // "negative", or a position. The 0 in small::limits::are_positive::0 is a position and not the
  // value: that test passes an assertion that its parameter is greater than 0.
  const Completed done = run({program, {"--list"}, {}});
  EXPECT_EQ(done.out,
            "named::limits::are_positive::negative: test\n"
            "named::limits::are_positive::one: test\n"
            "named::limits::fit_in_a_byte::negative: test\n"
            "named::limits::fit_in_a_byte::one: test\n"
            "numbers::containers::grow_by_one::std::vector<double>: test\n"
            "numbers::containers::grow_by_one::std::vector<int>: test\n"
            "numbers::containers::start_empty::std::vector<double>: test\n"
            "numbers::containers::start_empty::std::vector<int>: test\n"
            "small::limits::are_positive::0: test\n"
            "small::limits::are_positive::1: test\n"
            "small::limits::are_positive::2: test\n"
            "small::limits::fit_in_a_byte::0: test\n"
            "small::limits::fit_in_a_byte::1: test\n"
            "small::limits::fit_in_a_byte::2: test\n"
            "text::containers::grow_by_one::std::string: test\n"
            "text::containers::start_empty::std::string: test\n"
            "wide::limits::are_positive::0: test\n"
            "wide::limits::are_positive::1: test\n"
            "wide::limits::fit_in_a_byte::0: test\n"
            "wide::limits::fit_in_a_byte::1: test\n"
            "words::containers::copy_equal::std::vector<std::string>: test\n"
            "words::containers::grow_by_one::std::vector<std::string>: test\n"
            "words::containers::start_empty::std::vector<std::string>: test\n"
            "\n"
            "23 tests, 0 benchmarks\n");
  EXPECT_EQ(done.status, 0);
}

// A test made from a pattern is where the pattern's name is written, in the
// header or in the file that wrote it.
TEST(Patterns, TestsCarryThePositionOfTheirPattern) {
  // --exact is needed because the filters are full test names and would otherwise match as
  // substrings. They are given out of order on purpose of no effect: the listing comes back sorted
  // by name.
  const Completed done = run({program,
                              {"--list", "-Zunstable-options", "--format", "json", "--exact",
                               "numbers::containers::start_empty::std::vector<int>",
                               "named::limits::are_positive::negative",
                               "words::containers::copy_equal::std::vector<std::string>"},
                              {{"VESK_TEST_EXPERIMENTAL", "1"}}});
  // The columns enclose the pattern's name, with the end just past it: 24 to 36 is the 12 letters
  // of are_positive, 28 to 39 the 11 of start_empty and 28 to 38 the 10 of copy_equal. The first
  // two lie in the shared header, so every instantiation of them reports the same place;
  // copy_equal lies in the file that wrote it.
  EXPECT_EQ(done.out,
            "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
            "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": "
            "\"named::limits::are_positive::negative\", \"ignore\": false, \"ignore_message\": "
            "\"\", \"source_path\": \"crates/vesk-runtime/tests/fixtures/pattern_suites.hpp\", "
            "\"start_line\": 18, \"start_col\": 24, \"end_line\": 18, \"end_col\": 36 }\n"
            "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": "
            "\"numbers::containers::start_empty::std::vector<int>\", \"ignore\": false, "
            "\"ignore_message\": \"\", \"source_path\": "
            "\"crates/vesk-runtime/tests/fixtures/pattern_suites.hpp\", \"start_line\": 8, "
            "\"start_col\": 28, \"end_line\": 8, \"end_col\": 39 }\n"
            "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": "
            "\"words::containers::copy_equal::std::vector<std::string>\", \"ignore\": false, "
            "\"ignore_message\": \"\", \"source_path\": "
            "\"crates/vesk-runtime/tests/fixtures/patterns_b.cpp\", \"start_line\": 12, "
            "\"start_col\": 28, \"end_line\": 12, \"end_col\": 38 }\n"
            "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 3, \"benchmarks\": 0, "
            "\"total\": 3, \"ignored\": 0 }\n");
}

// Each test runs its pattern with its own type or value; the one failing
// value's report points into the header, at the pattern's assertion.
TEST(Patterns, RunsEveryTestWithItsOwnParameter) {
  // One thread keeps the result lines in name order, which the exact comparison needs.
  const Completed done = run({program, {"--test-threads=1"}, {}});
  EXPECT_EQ(masked(done.out),
            "\n"
            "running 23 tests\n"
            "test named::limits::are_positive::negative ... FAILED\n"
            "test named::limits::are_positive::one ... ok\n"
            "test named::limits::fit_in_a_byte::negative ... ok\n"
            "test named::limits::fit_in_a_byte::one ... ok\n"
            "test numbers::containers::grow_by_one::std::vector<double> ... ok\n"
            "test numbers::containers::grow_by_one::std::vector<int> ... ok\n"
            "test numbers::containers::start_empty::std::vector<double> ... ok\n"
            "test numbers::containers::start_empty::std::vector<int> ... ok\n"
            "test small::limits::are_positive::0 ... ok\n"
            "test small::limits::are_positive::1 ... ok\n"
            "test small::limits::are_positive::2 ... ok\n"
            "test small::limits::fit_in_a_byte::0 ... ok\n"
            "test small::limits::fit_in_a_byte::1 ... ok\n"
            "test small::limits::fit_in_a_byte::2 ... ok\n"
            "test text::containers::grow_by_one::std::string ... ok\n"
            "test text::containers::start_empty::std::string ... ok\n"
            "test wide::limits::are_positive::0 ... ok\n"
            "test wide::limits::are_positive::1 ... ok\n"
            "test wide::limits::fit_in_a_byte::0 ... ok\n"
            "test wide::limits::fit_in_a_byte::1 ... ok\n"
            "test words::containers::copy_equal::std::vector<std::string> ... ok\n"
            "test words::containers::grow_by_one::std::vector<std::string> ... ok\n"
            "test words::containers::start_empty::std::vector<std::string> ... ok\n"
            "\n"
            "failures:\n"
            "\n"
            "---- named::limits::are_positive::negative stdout ----\n"
            "\n"
            "thread 'named::limits::are_positive::negative' ({tid}) panicked at "
            "crates/vesk-runtime/tests/fixtures/pattern_suites.hpp:19:3:\n"
            "assertion failed: param > 0\n"
            "  left: -1\n"
            " right: 0\n"
            "not positive\n"
            "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n"
            "\n"
            "\n"
            "failures:\n"
            "    named::limits::are_positive::negative\n"
            "\n"
            "test result: FAILED. 22 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in {S}s\n"
            "\n");
  // One failing test is enough to turn the status of the whole run into 101.
  EXPECT_EQ(done.status, 101);
}

// Two files that write patterns of the same suite and names with bodies of
// their own: each file's tests run its own bodies, whichever the linker saw
// first.
TEST(Patterns, EachFileRunsItsOwnPatternOfAName) {
  const Completed done = run({"vesk-runner-pattern-clash", {"--test-threads=1"}, {}});
  for (const char* line :
       {"test a::codec::accepts::int ... ok\n", "test a::codec::takes::0 ... ok\n",
        "test b::codec::accepts::int ... FAILED\n", "test b::codec::takes::0 ... FAILED\n"}) {
    EXPECT_NE(done.out.find(line), std::string::npos) << line << done.out;
  }
  EXPECT_NE(done.out.find("file b's pattern fails"), std::string::npos) << done.out;
  EXPECT_EQ(done.out.find("file a's pattern passes"), std::string::npos) << done.out;
  EXPECT_EQ(done.status, 101);
}

}  // namespace
