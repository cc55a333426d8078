// The junit report end to end: whole documents byte for byte, each checked
// by xmllint as well unless it holds a character XML 1.0 cannot carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect.hpp"
#include "external_tools.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::expect_valid_junit;
using vesk::e2e::mask_thread_ids;
using vesk::e2e::run;

// Runs the vesk test executables with the experimental junit format and compares the whole XML
// document, after masking thread ids where a failure report can appear. Expected documents are put
// together from a fixed frame, three counts and a list of testcases, so each case states only what
// differs. Documents are also handed to the junit validity check, which covers the parallel run
// whose bytes are not compared. Exact comparisons of several tests use one thread, because both
// the order of results and the report that carries the backtrace hint depend on scheduling.
// Listings are the exception: they stay plain text under this format.
Completed run_junit(const std::string& program, std::vector<std::string> args) {
  args.insert(args.begin(), {"-Z", "unstable-options", "--format", "junit"});
  return run({program, args, {{"VESK_TEST_EXPERIMENTAL", "1"}}});
}

// The declaration, the suite's start tag with its counts, the testcases and
// the fixed end.
std::string document(const std::string& failures, const std::string& tests,
                     const std::string& skipped, const std::vector<std::string>& testcases) {
  // The counts are passed as text and are not derived from testcases, because ignored tests are
  // counted but have no testcase. The space before the closing ">" is part of the expected bytes.
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<testsuites>"
      "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
      failures + "\" tests=\"" + tests + "\" skipped=\"" + skipped + "\" >";
  for (const std::string& testcase : testcases) text.append(testcase);
  text.append("<system-out/><system-err/></testsuite></testsuites>\n");
  return text;
}

// The document is spelled out in full here, which pins the frame independently of document().
// Times need no mask, as the expected value is a plain 0.
TEST(JunitReport, PassingDocumentOfTheRealExecutable) {
  for (const char* threads : {"--test-threads=1", "--test-threads=2"}) {
    const Completed done = run_junit("vesk-gemm-e2e", {threads});
    EXPECT_EQ(done.out,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
              "<testsuites>"
              "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"0\" "
              "tests=\"1\" skipped=\"0\" >"
              "<testcase classname=\"unknown\" name=\"tests::amp_block_layouts_are_bijections\" "
              "time=\"0\"/>"
              "<system-out/>"
              "<system-err/>"
              "</testsuite>"
              "</testsuites>\n")
        << threads;
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.status, 0);
    expect_valid_junit(done.out);
  }
}

TEST(JunitReport, FailingRealTestCarriesItsReportAsCdata) {
  const Completed done = run_junit("vesk-broken-layout", {});
  // Each newline of the captured text closes the CDATA section, is written as &#xA; and opens a
  // new section. A report starts with an empty line and ends with a newline, which explains the
  // empty sections at both ends. The test's name is kept whole, "tests::" included, under the
  // class name "unknown".
  EXPECT_EQ(
      mask_thread_ids(done.out),
      document("1", "1", "0",
               {"<testcase classname=\"unknown\" name=\"tests::amp_block_layouts_are_bijections\" "
                "time=\"0\"><failure type=\"assert\"/><system-out><![CDATA[]]>&#xA;"
                "<![CDATA[thread 'tests::amp_block_layouts_are_bijections' ({tid}) panicked at "
                "crates/vesk-runtime/src/blocked_data/bijection_check.hpp:56:16:]]>&#xA;"
                "<![CDATA[assertion `left == right` failed]]>&#xA;"
                "<![CDATA[  left: 4095]]>&#xA;"
                "<![CDATA[ right: 4096]]>&#xA;"
                "<![CDATA[note: run with `VESK_BACKTRACE=1` environment variable to display a "
                "backtrace]]>&#xA;<![CDATA[]]></system-out></testcase>"}));
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(done.status, 101);
  expect_valid_junit(done.out);
}

// The fixture's testcases in table order; the two ignored tests have none.
const std::string weird_testcase =
    "<testcase classname=\"fixture\" name=\"weird &quot;name&quot;&#9;\\u{1b} é/&amp;&lt;>\" "
    "time=\"0\"/>";
// "fixture::passes" is split into class name and name, but integration_case gets the class
// "integration" and top_level gets "main". An empty section between two newlines is left out, so
// "child" is followed by &#xA;&#xA;. returns_status printed nothing and has a failure without
// system-out. Only child_thread_output, the first to fail, carries the backtrace hint.
// weird_testcase has to be defined above this list, since its value is copied during
// initialisation.
const std::vector<std::string> fixture_testcases = {
    "<testcase classname=\"doc/src/lib.cpp\" name=\"pack (line 10)\" time=\"0\"/>",
    "<testcase classname=\"fixture\" name=\"child_thread_output\" time=\"0\">"
    "<failure type=\"assert\"/><system-out><![CDATA[parent]]>&#xA;<![CDATA[child]]>&#xA;&#xA;"
    "<![CDATA[thread 'fixture::child_thread_output' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:26:18:]]>&#xA;"
    "<![CDATA[child done]]>&#xA;"
    "<![CDATA[note: run with `VESK_BACKTRACE=1` environment variable to display a "
    "backtrace]]>&#xA;<![CDATA[]]></system-out></testcase>",
    "<testcase classname=\"fixture\" name=\"fails\" time=\"0\"><failure type=\"assert\"/>"
    "<system-out><![CDATA[about to fail]]>&#xA;&#xA;"
    "<![CDATA[thread 'fixture::fails' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:31:18:]]>&#xA;"
    "<![CDATA[boom]]>&#xA;<![CDATA[]]></system-out></testcase>",
    "<testcase classname=\"fixture\" name=\"passes\" time=\"0\"/>",
    "<testcase classname=\"fixture\" name=\"prints_and_passes\" time=\"0\"/>",
    "<testcase classname=\"fixture\" name=\"returns_status\" time=\"0\">"
    "<failure type=\"assert\"/></testcase>",
    "<testcase classname=\"fixture\" name=\"should_panic\" time=\"0\"/>",
    "<testcase classname=\"fixture\" name=\"should_panic_but_returns\" time=\"0\">"
    "<failure message=\"test did not panic as expected at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:59:12\" type=\"assert\"/></testcase>",
    "<testcase classname=\"fixture\" name=\"should_panic_non_text\" time=\"0\">"
    "<failure message=\"expected panic with string value,&#xA; found non-string value: "
    "`int`&#xA;     expected substring: &quot;needle&quot;\" type=\"assert\"/>"
    "<system-out><![CDATA[]]>&#xA;"
    "<![CDATA[thread 'fixture::should_panic_non_text' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:64:29:]]>&#xA;"
    "<![CDATA[a failure value of type `int`]]>&#xA;<![CDATA[]]></system-out></testcase>",
    "<testcase classname=\"fixture\" name=\"should_panic_substring\" time=\"0\"/>",
    "<testcase classname=\"fixture\" name=\"should_panic_wrong_message\" time=\"0\">"
    "<failure message=\"panic did not contain expected string&#xA;      panic message: "
    "&quot;haystack&quot;&#xA; expected substring: &quot;needle&quot;\" type=\"assert\"/>"
    "<system-out><![CDATA[]]>&#xA;"
    "<![CDATA[thread 'fixture::should_panic_wrong_message' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:73:18:]]>&#xA;"
    "<![CDATA[haystack]]>&#xA;<![CDATA[]]></system-out></testcase>",
    "<testcase classname=\"fixture\" name=\"sleeps\" time=\"0\"/>",
    weird_testcase,
    "<testcase classname=\"integration\" name=\"integration_case\" time=\"0\"/>",
    "<testcase classname=\"main\" name=\"top_level\" time=\"0\"/>",
};

TEST(JunitReport, EveryOutcomeOfTheFixture) {
  // The weird name holds a tab and the character 27, which no XML 1.0
  // document can carry even as a reference: it is written as visible text.
  const Completed whole = run_junit("vesk-runner-fixture", {"--test-threads=1"});
  // The tests count of 17 includes the 2 skipped ones, so the document holds 15 testcases.
  EXPECT_EQ(mask_thread_ids(whole.out), document("6", "17", "2", fixture_testcases));
  EXPECT_EQ(whole.err, "");
  EXPECT_EQ(whole.status, 101);
  expect_valid_junit(whole.out);
  // Run as a CI job would, on every thread.
  const Completed parallel = run_junit("vesk-runner-fixture", {});
  // Only the status and the validity are checked, because the order of testcases and the place of
  // the hint may differ between parallel runs.
  EXPECT_EQ(parallel.status, 101);
  expect_valid_junit(parallel.out);

  std::vector<std::string> without_weird = fixture_testcases;
  // std::erase removes by value, which is why the weird testcase is a named constant: the list
  // entry and the value given here must be equal.
  std::erase(without_weird, weird_testcase);
  const Completed skipped =
      run_junit("vesk-runner-fixture", {"--test-threads=1", "--skip", "weird"});
  // A test left out by --skip disappears from the counts: tests falls from 17 to 16, while skipped
  // stays at 2 for the ignored tests. The weird test passes, so failures stays at 6.
  EXPECT_EQ(mask_thread_ids(skipped.out), document("6", "16", "2", without_weird));
  EXPECT_EQ(skipped.status, 101);
  expect_valid_junit(skipped.out);
}

// The same two passing tests are run without and with --show-output. should_panic_substring passes
// by panicking, so its captured output is a full panic report. It also carries the hint, being the
// first report of that process.
TEST(JunitReport, ShowOutputWritesTheOutputOfPassingTests) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> testcases;
  } cases[] = {
      {{"prints_and_passes", "should_panic_substring"},
       {"<testcase classname=\"fixture\" name=\"prints_and_passes\" time=\"0\"/>",
        "<testcase classname=\"fixture\" name=\"should_panic_substring\" time=\"0\"/>"}},
      {{"prints_and_passes", "should_panic_substring", "--show-output"},
       {"<testcase classname=\"fixture\" name=\"prints_and_passes\" time=\"0\">"
        "<system-out><![CDATA[hello from a passing test]]>&#xA;<![CDATA[]]></system-out>"
        "</testcase>",
        "<testcase classname=\"fixture\" name=\"should_panic_substring\" time=\"0\">"
        "<system-out><![CDATA[]]>&#xA;"
        "<![CDATA[thread 'fixture::should_panic_substring' ({tid}) panicked at "
        "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:68:30:]]>&#xA;"
        "<![CDATA[attempt to add with overflow]]>&#xA;"
        "<![CDATA[note: run with `VESK_BACKTRACE=1` environment variable to display a "
        "backtrace]]>&#xA;<![CDATA[]]></system-out></testcase>"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // One thread fixes the order of the two testcases. c is const, so the argument is added to a
    // copy.
    args.push_back("--test-threads=1");
    const Completed done = run_junit("vesk-runner-fixture", args);
    EXPECT_EQ(mask_thread_ids(done.out), document("0", "2", "0", c.testcases));
    EXPECT_EQ(done.status, 0);
    expect_valid_junit(done.out);
  }
}

// The filter "fixture::ignored" matches by substring and so selects ignored_with_message as well,
// giving 2 tests, both skipped, and no testcase. With --exact only one is left, and
// --include-ignored makes it run: 1 test, 0 skipped, one testcase. A filter that matches nothing
// still gives a valid document and status 0.
TEST(JunitReport, IgnoredAndUnselectedTestsGetNoTestcase) {
  const struct {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"no_such_test"}, document("0", "0", "0", {})},
      {{"fixture::ignored"}, document("0", "2", "2", {})},
      {{"fixture::ignored", "--include-ignored", "--exact"},
       document("0", "1", "0", {"<testcase classname=\"fixture\" name=\"ignored\" time=\"0\"/>"})},
  };
  for (const auto& c : cases) {
    const Completed done = run_junit("vesk-runner-fixture", c.args);
    EXPECT_EQ(done.out, c.expected);
    EXPECT_EQ(done.status, 0);
    expect_valid_junit(done.out);
  }
}

// With --list the format changes nothing, so the output is not XML and gets no validity check.
// Several filters are joined: a test matching either one is listed. "fixture::pass" does not match
// fixture::prints_and_passes. An empty listing has no blank line before its totals.
TEST(JunitReport, ListingIsTheDefaultListing) {
  const struct {
    const char* program;
    std::vector<std::string> filters;
    const char* expected;
  } cases[] = {
      {"vesk-gemm-e2e",
       {},
       "tests::amp_block_layouts_are_bijections: test\n\n1 test, 0 benchmarks\n"},
      {"vesk-runner-fixture",
       {"fixture::pass", "top_level"},
       "fixture::passes: test\ntop_level: test\n\n2 tests, 0 benchmarks\n"},
      {"vesk-runner-fixture", {"no_such_test"}, "0 tests, 0 benchmarks\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.filters;
    args.push_back("--list");
    const Completed done = run_junit(c.program, args);
    EXPECT_EQ(done.out, c.expected);
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.status, 0);
  }
}

}  // namespace
