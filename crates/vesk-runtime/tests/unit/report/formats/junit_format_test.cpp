// The junit report: the declaration at the start, the one-line document at the
// end, testcases per outcome and class names per test kind.
#include "test_runner/report/formats/junit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_test_support.hpp"

namespace vesk::test_runner {
namespace {

using namespace std::chrono_literals;
using format_tests::deliver;
using format_tests::entry_named;
using format_tests::RecordingSink;
using format_tests::result_of;

// Has no newline at its end, so the document written at the run end follows it on the same line.
constexpr const char* declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// Colour never reaches the junit format, even when it is on.
struct JunitRun : format_tests::FormatRun {
  // The palette's markers are plain text, so a colour that slipped into the report would show up
  // in the exact string comparisons below.
  explicit JunitRun(bool show_output = false)
      : FormatRun(make_junit_formatter, show_output,
                  Palette::from_sequences(8, "<R>", "<G>", "<Y>", "<C>", "<0>")) {}
};

// Pins the writes as well as the text: start() sends the declaration, and run_end() sends
// everything else in a single second write.
TEST(JunitFormat, PassingRunOfTheLayoutTest) {
  JunitRun run;
  run.start(1);
  EXPECT_EQ(run.sink.text(), declaration);
  run.report(
      result_of(entry_named("tests::amp_block_layouts_are_bijections", TestKind::unclassified),
                OutcomeKind::passed));
  // The notice for a slow test has no place in this format, so the write count below stays at 1.
  run.format->long_running(entry_named("tests::amp_block_layouts_are_bijections"));
  EXPECT_EQ(run.sink.writes.size(), 1u) << "nothing is written before the run end";
  // The length of the run is not part of the document: these 20ms appear nowhere in the expected
  // text, and the testcase keeps its own time of 0.
  run.state.duration = 20ms;
  EXPECT_TRUE(run.format->run_end(run.state));

  // Compares the list of writes, not the joined text. The comma after the declaration separates
  // the two writes; the literals after it join into one string, whose only newline is the last
  // character.
  const std::vector<std::string> expected = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
      "<testsuites>"
      "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"0\" tests=\"1\" "
      "skipped=\"0\" >"
      "<testcase classname=\"unknown\" name=\"tests::amp_block_layouts_are_bijections\" "
      "time=\"0\"/>"
      "<system-out/>"
      "<system-err/>"
      "</testsuite>"
      "</testsuites>\n",
  };
  EXPECT_EQ(run.sink.writes, expected);
}

TEST(JunitFormat, RunWithoutTestsHasNoTestcase) {
  JunitRun run;
  run.start(0);
  // Filtered tests have no attribute in the suite element. The count of 1 set here leaves both
  // tests and skipped at 0.
  run.state.filtered_out = 1;
  EXPECT_TRUE(run.format->run_end(run.state));
  EXPECT_EQ(run.sink.text(),
            std::string(declaration) +
                "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" "
                "failures=\"0\" tests=\"0\" skipped=\"0\" ><system-out/><system-err/></testsuite>"
                "</testsuites>\n");
}

// A run cut short (a stop signal, fail-fast) lists fewer tests than were
// selected: the count is of those listed.
TEST(JunitFormat, RunCutShortCountsTheTestsItLists) {
  JunitRun run;
  run.start(5);
  run.report(result_of(entry_named("fixture::passes"), OutcomeKind::passed));
  run.report(result_of(entry_named("fixture::fails"), OutcomeKind::failed_with_message, "", 0ms,
                       "interrupted by SIGTERM"));
  EXPECT_FALSE(run.format->run_end(run.state));
  EXPECT_NE(run.sink.text().find("failures=\"1\" tests=\"2\" skipped=\"0\""), std::string::npos)
      << run.sink.text();
}

// The suite totals and the testcase elements differ on purpose. All 7 results count in tests, the
// four kinds of failure below add up to failures="4", and the ignored one counts as skipped but
// gets no element, which leaves six testcases.
TEST(JunitFormat, TestcasesFollowTheOutcome) {
  JunitRun run;
  run.start(7);
  // A failed test's output is written even with show_output off. Each newline leaves the CDATA
  // section and becomes &#xA;. Two in a row have no empty section between them, but the newline at
  // the very end is followed by an empty one.
  run.report(result_of(entry_named("fixture::fails"), OutcomeKind::failed,
                       "about to fail\n\nthread 'fixture::fails' panicked at a.cpp:1:2:\nboom\n",
                       3ms));
  // Without output the system-out element is left out altogether instead of being written empty.
  run.report(result_of(entry_named("fixture::quiet_failure"), OutcomeKind::failed));
  // The message goes into an attribute, so newlines, quotes, ampersands and "<" are escaped there,
  // while ">" stays as it is. The type remains "assert", as for a failure without a message.
  run.report(result_of(entry_named("fixture::should_panic_wrong_message"),
                       OutcomeKind::failed_with_message, "", 1ms,
                       "panic did not contain expected string\n      panic message: "
                       "\"haystack\"\n expected substring: \"needle\" & <more>"));
  // A test that ran too long has the failure type "timeout", and its output "slept" is not
  // written. The time is in seconds without trailing zeros: 150ms gives 0.15.
  run.report(result_of(entry_named("fixture::sleeps"), OutcomeKind::time_failed, "slept\n", 150ms));
  TestEntry ignored = entry_named("fixture::ignored_with_message");
  ignored.ignore = true;
  // The reason for ignoring is lost in this format, since an ignored test has no testcase that
  // could carry it.
  ignored.ignore_message = "needs an accelerator";
  run.report(result_of(ignored, OutcomeKind::ignored));
  // With show_output off the output of a passed test is dropped, and its element closes itself.
  run.report(result_of(entry_named("fixture::prints_and_passes"), OutcomeKind::passed,
                       "hello from a passing test\n", 2ms));
  run.report(result_of(entry_named("top_level"), OutcomeKind::passed, "", 1500ms));
  EXPECT_FALSE(run.format->run_end(run.state));

  EXPECT_EQ(
      run.sink.text(),
      std::string(declaration) +
          "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" "
          "failures=\"4\" tests=\"7\" skipped=\"1\" >"
          "<testcase classname=\"fixture\" name=\"fails\" time=\"0.003\">"
          "<failure type=\"assert\"/>"
          "<system-out><![CDATA[about to fail]]>&#xA;&#xA;<![CDATA[thread 'fixture::fails' "
          "panicked at a.cpp:1:2:]]>&#xA;<![CDATA[boom]]>&#xA;<![CDATA[]]></system-out>"
          "</testcase>"
          "<testcase classname=\"fixture\" name=\"quiet_failure\" time=\"0\">"
          "<failure type=\"assert\"/></testcase>"
          "<testcase classname=\"fixture\" name=\"should_panic_wrong_message\" time=\"0.001\">"
          "<failure message=\"panic did not contain expected string&#xA;      panic message: "
          "&quot;haystack&quot;&#xA; expected substring: &quot;needle&quot; &amp; &lt;more>\" "
          "type=\"assert\"/></testcase>"
          "<testcase classname=\"fixture\" name=\"sleeps\" time=\"0.15\">"
          "<failure type=\"timeout\"/></testcase>"
          "<testcase classname=\"fixture\" name=\"prints_and_passes\" time=\"0.002\"/>"
          "<testcase classname=\"main\" name=\"top_level\" time=\"1.5\"/>"
          "<system-out/><system-err/></testsuite></testsuites>\n");
}

TEST(JunitFormat, ShowOutputWritesThePassedTestsOutput) {
  // The flag matters for passed tests: the first one below gains a system-out element for its
  // output, while the second has printed nothing and keeps the self-closing form.
  JunitRun run(true);
  run.start(2);
  run.report(result_of(entry_named("fixture::prints_and_passes"), OutcomeKind::passed,
                       "hello from a passing test\n"));
  run.report(result_of(entry_named("fixture::passes"), OutcomeKind::passed));
  EXPECT_TRUE(run.format->run_end(run.state));
  EXPECT_EQ(run.sink.writes.back(),
            "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" "
            "failures=\"0\" tests=\"2\" skipped=\"0\" >"
            "<testcase classname=\"fixture\" name=\"prints_and_passes\" time=\"0\">"
            "<system-out><![CDATA[hello from a passing test]]>&#xA;<![CDATA[]]></system-out>"
            "</testcase>"
            "<testcase classname=\"fixture\" name=\"passes\" time=\"0\"/>"
            "<system-out/><system-err/></testsuite></testsuites>\n");
}

// Calls junit_names directly, without a report around it. The kind decides how a name is split:
// "top_level" gives the class "unknown" when unclassified and "main" as a unit test. A unit test's
// path is cut at its last "::", so "a::b::c" becomes "a::b" and "c". A documentation test needs
// exactly one dash separator, with the blanks around both parts trimmed; with none or two, the
// whole name is kept under "unknown".
TEST(JunitFormat, ClassNameAndNameByTestKind) {
  const struct {
    std::string_view test_name;
    TestKind kind;
    std::string_view class_name;
    std::string_view name;
  } cases[] = {
      {"tests::amp_block_layouts_are_bijections", TestKind::unclassified, "unknown",
       "tests::amp_block_layouts_are_bijections"},
      {"top_level", TestKind::unclassified, "unknown", "top_level"},
      {"fixture::passes", TestKind::unit, "fixture", "passes"},
      {"a::b::c", TestKind::unit, "a::b", "c"},
      {"top_level", TestKind::unit, "main", "top_level"},
      {"a::", TestKind::unit, "a", ""},
      // The split runs from the left, so three colons leave one with the name.
      {"a:::b", TestKind::unit, "a", ":b"},
      {"integration_case", TestKind::integration, "integration", "integration_case"},
      {"suite::integration_case", TestKind::integration, "integration", "suite::integration_case"},
      {"doc/src/lib.cpp - pack (line 10)", TestKind::documentation, "doc/src/lib.cpp",
       "pack (line 10)"},
      {"  doc/a.cpp \t -  item (line 3)  ", TestKind::documentation, "doc/a.cpp", "item (line 3)"},
      {"doc/a.cpp item", TestKind::documentation, "unknown", "doc/a.cpp item"},
      {"a - b - c", TestKind::documentation, "unknown", "a - b - c"},
  };
  for (const auto& c : cases) {
    const JunitNames names = junit_names(entry_named(c.test_name, c.kind));
    EXPECT_EQ(names.class_name, c.class_name) << c.test_name;
    EXPECT_EQ(names.name, c.name) << c.test_name;
  }
}

TEST(JunitFormat, EscapesClassNamesAndNames) {
  JunitRun run;
  run.start(2);
  run.report(
      result_of(entry_named("fixture::weird \"name\"\t\x1b \xc3\xa9/&<>"), OutcomeKind::passed));
  // Both halves of a documentation name are escaped: the quotes end up in the class name, and the
  // line break inside the parentheses becomes &#xA; in the name.
  run.report(result_of(entry_named("doc/\"x\".cpp - a<b> & c (line\n2)", TestKind::documentation),
                       OutcomeKind::passed));
  EXPECT_TRUE(run.format->run_end(run.state));
  EXPECT_EQ(
      run.sink.writes.back(),
      "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" "
      "failures=\"0\" tests=\"2\" skipped=\"0\" >"
      "<testcase classname=\"fixture\" name=\"weird &quot;name&quot;&#9;\\u{1b} \xc3\xa9/&amp;"
      "&lt;>\" time=\"0\"/>"
      "<testcase classname=\"doc/&quot;x&quot;.cpp\" name=\"a&lt;b> &amp; c (line&#xA;2)\" "
      "time=\"0\"/>"
      "<system-out/><system-err/></testsuite></testsuites>\n");
}

TEST(JunitFormat, CharactersXmlCannotHoldBecomeVisibleText) {
  // Coloured log lines of a test, and control characters in its names and
  // failure message, would make the whole document unreadable.
  JunitRun run;
  run.start(1);
  // The same character can come out differently by place. In attributes a carriage return becomes
  // &#xD; and a tab &#9;, but inside CDATA, where references are not expanded, both stay raw. The
  // last three bytes of the output are U+FFFE, which XML forbids although it is valid UTF-8. The
  // missing duration is written as time="0".
  run.report(result_of(entry_named("suite\x01::name\r"), OutcomeKind::failed_with_message,
                       "\x1b[32mINFO\x1b[0m\tready\r\n\x07\xef\xbf\xbe", std::nullopt,
                       std::string("bad \x1b[31mred\x1b[0m\tand \0", 22)));
  EXPECT_FALSE(run.format->run_end(run.state));
  EXPECT_EQ(run.sink.writes.back(),
            "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" "
            "failures=\"1\" tests=\"1\" skipped=\"0\" >"
            "<testcase classname=\"suite\\u{1}\" name=\"name&#xD;\" time=\"0\">"
            "<failure message=\"bad \\u{1b}[31mred\\u{1b}[0m&#9;and \\u{0}\" type=\"assert\"/>"
            "<system-out><![CDATA[\\u{1b}[32mINFO\\u{1b}[0m\tready\r]]>&#xA;"
            "<![CDATA[\\u{7}\\u{fffe}]]></system-out></testcase>"
            "<system-out/><system-err/></testsuite></testsuites>\n");
}

}  // namespace
}  // namespace vesk::test_runner
