// The assertions' and checks' failure reports end to end: every kind in
// full, failures that must not get lost (checks that go on, a swallowed
// assertion, an escaping exception), and a test that skips itself, which
// every format reports as an ignored test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect.hpp"
#include "process.hpp"
#include "time_masks.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::masked;
using vesk::e2e::run;

// Starts the built executable vesk-runner-assertions as a child process and compares its output,
// exit status and report file with literal text. The first test runs the whole executable once;
// the second picks tests by name. Thread ids and times change from run to run, so the output is
// masked before it is compared. This constant is the part that the locations in the first test
// share; line and column follow in the literals, so moving a line in the fixture's source, or
// adding a test there, means changing the numbers expected here.
const std::string at = "panicked at crates/vesk-runtime/tests/fixtures/assertion_tests.cpp:";

// The output is compared as a whole, so a report that is lost, doubled or out of place fails the
// test as surely as a wrong word. The totals have to add up with the list above them: 12 failed, 3
// passed and 1 ignored make the 16 announced. Tests that pass or are skipped, the two should_panic
// ones among them, have no section under "failures:".
TEST(AssertionReports, EveryKindOfFailureInFull) {
  // A single test thread keeps the order of the result lines fixed; tests running side by side
  // could finish in a different order each time, and the literal below has only one.
  const Completed done = run({"vesk-runner-assertions", {"--test-threads=1"}, {}});
  EXPECT_EQ(masked(done.out),
            "\n"
            "running 16 tests\n"
            "test checks::keep_going ... FAILED\n"
            "test context::names_the_row ... FAILED\n"
            "test exceptions::escape ... FAILED\n"
            "test exceptions::escape_without_a_type_of_the_library ... FAILED\n"
            "test forms::decomposed ... FAILED\n"
            "test forms::near ... FAILED\n"
            "test forms::negated ... FAILED\n"
            "test forms::null_pointer ... FAILED\n"
            "test forms::operands ... FAILED\n"
            "test forms::throws ... FAILED\n"
            "test passes::every_form ... ok\n"
            "test printing::values ... FAILED\n"
            "test should_panic::by_a_check - should panic ... ok\n"
            "test should_panic::by_a_swallowed_assertion - should panic ... ok\n"
            "test skip::at_run_time ... ignored, no accelerator\n"
            "test swallowed::assertion ... FAILED\n"
            "\n"
            "failures:\n"
            "\n"
            "---- checks::keep_going stdout ----\n"
            "\n"
            "thread 'checks::keep_going' ({tid}) " +
                at +
                "57:3:\n"
                "assertion `left == right` failed\n"
                "  left: 2\n"
                " right: 3\n"
                "  expr: split(\"a b\").size() == 3\n"
                "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n"
                "\n"
                "thread 'checks::keep_going' ({tid}) " +
                at +
                "58:3:\n"
                "assertion failed: split(\"a b\").front() == \"b\"\n"
                "  left: \"a\"\n"
                " right: \"b\"\n"
                "\n"
                "---- context::names_the_row stdout ----\n"
                "\n"
                "thread 'context::names_the_row' ({tid}) " +
                at +
                "66:5:\n"
                "assertion `left != right` failed\n"
                "  left: \"beta\"\n"
                " right: \"beta\"\n"
                "  expr: rows[row] != \"beta\"\n"
                "context: table 2\n"
                "context: row 1 \"beta\"\n"
                "\n"
                "---- exceptions::escape stdout ----\n"
                "\n"
                "thread 'exceptions::escape' ({tid}) " +
                at +
                "70:23:\n"
                "uncaught exception of type `std::runtime_error`: disk full\n"
                "\n"
                "---- exceptions::escape_without_a_type_of_the_library stdout ----\n"
                "\n"
                "thread 'exceptions::escape_without_a_type_of_the_library' ({tid}) " +
                at +
                "74:23:\n"
                "uncaught exception of type `int`\n"
                "\n"
                "---- forms::decomposed stdout ----\n"
                "\n"
                "thread 'forms::decomposed' ({tid}) " +
                at +
                "80:3:\n"
                "assertion failed: parsed.size() >= 2\n"
                "  left: 1\n"
                " right: 2\n"
                "\n"
                "thread 'forms::decomposed' ({tid}) " +
                at +
                "81:3:\n"
                "assertion failed: parsed == std::vector<int>{1, 2}\n"
                "  left: [1]\n"
                " right: [1, 2]\n"
                "while parsing\n"
                "\n"
                "---- forms::near stdout ----\n"
                "\n"
                "thread 'forms::near' ({tid}) " +
                at +
                "85:3:\n"
                "assertion `|left - right| <= tolerance` failed\n"
                "  left: 0.30000000000000004\n"
                " right: 0.3\n"
                "  diff: 5.551115123125783e-17\n"
                " limit: 1e-17\n"
                "  expr: |(0.1 + 0.2) - 0.3| <= 1e-17\n"
                "\n"
                "---- forms::negated stdout ----\n"
                "\n"
                "thread 'forms::negated' ({tid}) " +
                at +
                "155:3:\n"
                "assertion failed: !(parsed.size() == 2)\n"
                "  left: 2\n"
                " right: 2\n"
                "\n"
                "thread 'forms::negated' ({tid}) " +
                at +
                "156:3:\n"
                "assertion failed: !(parsed.empty() || parsed[0] == 1)\n"
                "while parsing\n"
                "\n"
                "---- forms::null_pointer stdout ----\n"
                "\n"
                "thread 'forms::null_pointer' ({tid}) " +
                at +
                "90:3:\n"
                "assertion `left != right` failed\n"
                "  left: nullptr\n"
                " right: nullptr\n"
                "  expr: found != nullptr\n"
                "\n"
                "thread 'forms::null_pointer' ({tid}) " +
                at +
                "91:3:\n"
                "assertion `left == right` failed\n"
                "  left: nullptr\n"
                " right: \"needle\"\n"
                "  expr: found == \"needle\"\n"
                "\n"
                "---- forms::operands stdout ----\n"
                "\n"
                "thread 'forms::operands' ({tid}) " +
                at +
                "160:3:\n"
                "assertion `left == right` failed\n"
                "  left: true\n"
                " right: false\n"
                "  expr: (1 < 2) == (2 > 3)\n"
                "\n"
                "thread 'forms::operands' ({tid}) " +
                at +
                "161:3:\n"
                "assertion `throws std::runtime_error` failed\n"
                "  expr: throw std::string(\"disk\")\n"
                " threw: std::string\n"
                "\n"
                "---- forms::throws stdout ----\n"
                "\n"
                "thread 'forms::throws' ({tid}) " +
                at +
                "95:3:\n"
                "assertion `throws std::invalid_argument` failed\n"
                "  expr: parse(\"1\")\n"
                " threw: nothing\n"
                "\n"
                "thread 'forms::throws' ({tid}) " +
                at +
                "96:3:\n"
                "assertion `throws std::out_of_range` failed\n"
                "  expr: parse(\"\")\n"
                " threw: std::invalid_argument(\"empty text\")\n"
                "\n"
                "thread 'forms::throws' ({tid}) " +
                at +
                "97:3:\n"
                "assertion `throws std::invalid_argument containing \"no digits\"` failed\n"
                "  expr: parse(\"\")\n"
                " threw: std::invalid_argument(\"empty text\")\n"
                "\n"
                "thread 'forms::throws' ({tid}) " +
                at +
                "98:3:\n"
                "assertion `does not throw` failed\n"
                "  expr: parse(\"\")\n"
                " threw: std::invalid_argument(\"empty text\")\n"
                "\n"
                "---- printing::values stdout ----\n"
                "\n"
                "thread 'printing::values' ({tid}) " +
                at +
                "122:3:\n"
                "assertion `left == right` failed\n"
                "  left: [\"x\", \"y\"]\n"
                " right: [\"x\"]\n"
                "  expr: split(\"x y\") == std::vector<std::string>{\"x\"}\n"
                "\n"
                "thread 'printing::values' ({tid}) " +
                at +
                "123:3:\n"
                "assertion `left == right` failed\n"
                "  left: {\"a\": [1, 2]}\n"
                " right: {}\n"
                "  expr: table == std::map<std::string, std::vector<int>>{}\n"
                "\n"
                "thread 'printing::values' ({tid}) " +
                at +
                "124:3:\n"
                "assertion `left == right` failed\n"
                "  left: nullopt\n"
                " right: (anonymous namespace)::Mode(1)\n"
                "  expr: mode == Mode::read\n"
                "\n"
                "thread 'printing::values' ({tid}) " +
                at +
                "125:3:\n"
                "assertion `left == right` failed\n"
                "  left: 1500ms\n"
                " right: 1s\n"
                "  expr: std::chrono::milliseconds(1500) == std::chrono::seconds(1)\n"
                "\n"
                "thread 'printing::values' ({tid}) " +
                at +
                "126:3:\n"
                "assertion `left == right` failed\n"
                "  left: v1.2\n"
                " right: v1.3\n"
                "  expr: Version{1, 2} == Version{1, 3}\n"
                "\n"
                "thread 'printing::values' ({tid}) " +
                at +
                "127:3:\n"
                "assertion `left == right` failed\n"
                "  left: <value of type `(anonymous namespace)::Unprintable`>\n"
                " right: <value of type `(anonymous namespace)::Unprintable`>\n"
                "  expr: Unprintable{1} == Unprintable{2}\n"
                "\n"
                "---- swallowed::assertion stdout ----\n"
                "\n"
                "thread 'swallowed::assertion' ({tid}) " +
                at +
                "147:5:\n"
                "assertion `left == right` failed\n"
                "  left: 2\n"
                " right: 3\n"
                "  expr: parse(\"ab\") == 3\n"
                "\n"
                "\n"
                "failures:\n"
                "    checks::keep_going\n"
                "    context::names_the_row\n"
                "    exceptions::escape\n"
                "    exceptions::escape_without_a_type_of_the_library\n"
                "    forms::decomposed\n"
                "    forms::near\n"
                "    forms::negated\n"
                "    forms::null_pointer\n"
                "    forms::operands\n"
                "    forms::throws\n"
                "    printing::values\n"
                "    swallowed::assertion\n"
                "\n"
                "test result: FAILED. 3 passed; 12 failed; 1 ignored; 0 measured; 0 filtered out; "
                "finished in {S}s\n"
                "\n");
  // The reports are expected in standard output, under each test's "---- name stdout ----"
  // heading, so anything on standard error means that a report escaped its test's section.
  EXPECT_EQ(done.err, "");
  // 101 is the status of a run with at least one failed test; the passes and the skip beside the
  // failures do not change it.
  EXPECT_EQ(done.status, 101);
}

// The same test skipping itself, in every format; the CI document beside
// it, where a failed check's test carries its first failure's message.
TEST(AssertionReports, ASkipIsAnIgnoredTestWithItsReasonInEveryFormat) {
  // Each entry pairs a --format value with the full output expected for it. One test is selected
  // out of the fixture's 16, hence "15 filtered out" in the first three. The terse format has only
  // the letter "i" for the result, so the reason follows after the summary. The junit text on
  // standard output counts the skip in its attributes but has no testcase element for it, unlike
  // the report file checked further down.
  const std::vector<std::pair<std::string, std::string>> formats = {
      {"pretty",
       "\n"
       "running 1 test\n"
       "test skip::at_run_time ... ignored, no accelerator\n"
       "\n"
       "test result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 15 filtered out; "
       "finished in {S}s\n"
       "\n"},
      {"terse",
       "\n"
       "running 1 test\n"
       "i\n"
       "test result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 15 filtered out; "
       "finished in {S}s\n"
       "\n"
       "test: skip::at_run_time, ignore_message: no accelerator\n"
       "\n"},
      {"json",
       "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 1 }\n"
       "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"skip::at_run_time\" }\n"
       "{ \"type\": \"test\", \"name\": \"skip::at_run_time\", \"event\": \"ignored\", "
       "\"message\": \"no accelerator\" }\n"
       "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 0, \"failed\": 0, \"ignored\": 1, "
       "\"measured\": 0, \"filtered_out\": 15, \"exec_time\": {S} }\n"},
      {"junit",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" "
       "package=\"test\" id=\"0\" errors=\"0\" failures=\"0\" tests=\"1\" skipped=\"1\" >"
       "<system-out/><system-err/></testsuite></testsuites>\n"},
  };
  for (const auto& [format, expected] : formats) {
    // Experimental options are switched on by argument and variable for all four formats alike, so
    // the runs differ in nothing but the format. --exact makes the filter match the whole test
    // name, which keeps the selection at one test.
    const Completed done =
        run({"vesk-runner-assertions",
             {"-Zunstable-options", "--format", format, "--exact", "skip::at_run_time"},
             {{"VESK_TEST_EXPERIMENTAL", "1"}}});
    // The JSON summary writes its time as a bare number, without the "s" that follows it in
    // "finished in {S}s", so it gets a mask of its own on top of the general one.
    EXPECT_EQ(vesk::e2e::mask_json_exec_times(masked(done.out)), expected) << format;
    // A skip is not a failure: with nothing passed and nothing failed the run still ends with 0.
    EXPECT_EQ(done.status, 0) << format;
  }

  const vesk::e2e::TempDir directory;
  const std::string path = directory / "report.xml";
  // This run pairs the skipped test with a failing one and asks for the document through the
  // variable, as format, colon and path, instead of --format. --exact applies to both names, so
  // the document has to count exactly two tests.
  const Completed done = run({"vesk-runner-assertions",
                              {"--exact", "skip::at_run_time", "checks::keep_going"},
                              {{"VESK_TEST_REPORT", "junit:" + path}}});
  // The skip alone ended with 0 above, so the 101 comes from checks::keep_going. A mismatch does
  // not stop the test, and the document is still read and examined.
  EXPECT_EQ(done.status, 101);
  const std::string document = vesk::e2e::read_file(path);
  // Only fragments of the document are compared from here on; each check prints the whole document
  // when its fragment is not found.
  EXPECT_NE(document.find("tests=\"2\" skipped=\"1\""), std::string::npos) << document;
  EXPECT_NE(document.find("<testcase classname=\"unknown\" name=\"skip::at_run_time\" "
                          "time=\"0\"><skipped message=\"no accelerator\"/></testcase>"),
            std::string::npos)
      << document;
  // checks::keep_going fails twice, and the message attribute holds the first failure, 2 against
  // 3, right up to its expression: the closing quote follows at once, so neither the second
  // failure nor the backtrace note is part of it. Line breaks have to be written as &#xA; because
  // an XML parser turns a raw line break in an attribute into a space, and the quotes of the
  // expression become &quot; because a plain one would end the attribute.
  EXPECT_NE(document.find("<failure message=\"assertion `left == right` failed&#xA;  left: "
                          "2&#xA; right: 3&#xA;  expr: split(&quot;a b&quot;).size() == 3\" "
                          "type=\"assert\"/>"),
            std::string::npos)
      << document;
}

}  // namespace
