// Report files beside the console report end to end: the json file is what
// the json report writes, the junit file is the CI document, both land whole
// at their path at the end of the run, and a path that cannot be created
// stops the run before any test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "expect.hpp"
#include "external_tools.hpp"
#include "process.hpp"
#include "runner_stderr.hpp"
#include "time_masks.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::mask_json_exec_times;
using vesk::e2e::masked;
using vesk::e2e::read_file;
using vesk::e2e::run;

// A directory of its own per test, removed at its end.
class ReportDirectory {
 public:
  // Only joins the directory and the name; nothing is created. A name with a slash therefore works
  // too, as in missing/r.xml, which points into a subdirectory that does not exist.
  std::string file(const std::string& name) const { return directory_ / name; }

  /// The names in the directory, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    // The iterator yields files and directories alike, in no defined order, which is why the names
    // are sorted before they are compared with a fixed list. A temporary file left beside a report
    // would show up here and fail the comparison.
    for (const auto& entry : std::filesystem::directory_iterator(directory_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  vesk::e2e::TempDir directory_;
};

// The fixture, one test at a time, in a given console format.
Completed run_fixture(const std::string& format, std::vector<std::string> extra_args,
                      Invocation::Environment env) {
  // One test thread keeps the order of the results the same from run to run, which the text
  // comparisons below depend on. The extra arguments come after the fixed ones.
  std::vector<std::string> args = {"-Z", "unstable-options", "--format", format,
                                   "--test-threads=1"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  // run() drops inherited VESK_* variables, so whatever the fixture needs has to be set here.
  // These assignments come after the caller's entries and replace any of the same name.
  env["VESK_TEST_EXPERIMENTAL"] = "1";
  // The lower bound of 0.02 seconds on the sleeping test's time, in the junit test below, is tied
  // to these 20 milliseconds; change both together.
  env["VESK_FIXTURE_SLEEP_MS"] = "20";
  return run({"vesk-runner-fixture", args, env});
}

// Two runs of the same tests still differ in their measured times, so texts are compared only
// after both masks. The json mask is applied to console text of every format as well, which lets
// one helper serve the console and the file comparisons.
std::string without_variation(const std::string& text) {
  return mask_json_exec_times(masked(text));
}

TEST(ReportFile, JsonFileIsTheJsonReportBesideEveryConsoleFormat) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--show-output"}}) {
    // The reference for the file's contents: what the json format prints on standard output,
    // without any report file. It is made once per argument set and compared with the file written
    // beside each console format.
    const Completed json_report = run_fixture("json", args, {});
    for (const char* console : {"pretty", "terse", "json", "junit"}) {
      // A new directory for each console format, so the file read below cannot be one that an
      // earlier pass wrote.
      const ReportDirectory directory;
      const std::string path = directory.file("report.json");
      // The same run without a report file. Comparing it with the next one shows that asking for a
      // file changes neither the console output nor standard error nor the console format.
      const Completed alone = run_fixture(console, args, {});
      const Completed beside = run_fixture(console, args, {{"VESK_TEST_REPORT", "json:" + path}});
      const std::string where = std::string(console) + (args.empty() ? "" : " --show-output");

      EXPECT_EQ(without_variation(beside.out), without_variation(alone.out)) << where;
      EXPECT_EQ(beside.err, alone.err) << where;
      // The fixture contains tests that fail on purpose, and a run with failures exits with 101.
      EXPECT_EQ(beside.status, 101) << where;
      const std::string file = read_file(path);
      EXPECT_EQ(without_variation(file), without_variation(json_report.out)) << where;
      // read_file gives an empty string for a file it cannot read, so the equality above would
      // also hold if both texts were empty; the count rules that out. 36 fits two lines for each
      // of the fixture's 17 tests plus two for the run, just as the one-test program further down
      // gives 4.
      EXPECT_EQ(vesk::e2e::parse_json_lines(file).size(), 36U) << where;
      EXPECT_EQ(directory.entries(), std::vector<std::string>{"report.json"}) << where;
    }
  }
}

// The CI document of a failing run, with its varying parts masked: times,
// start time, host and thread ids.
std::string masked_ci_document(std::string document, std::vector<double>* test_times) {
  // The first group captures the number alone. test_times, when given, receives the values that
  // are masked, so the caller can still check them after the text comparison.
  static const std::regex testcase_time("<testcase [^>]* time=\"([0-9.]+)\"");
  // The timestamp attribute that must follow limits this to the suite's own time. The pattern also
  // checks the form: a suite time without exactly three decimals stays unmasked and makes the
  // comparison with the expected document fail.
  static const std::regex suite_time(" time=\"([0-9]+\\.[0-9]{3})\" timestamp=");
  static const std::regex timestamp(
      " timestamp=\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\"");
  document = vesk::e2e::mask_seconds(document, testcase_time, test_times);
  document = vesk::e2e::mask_seconds(document, suite_time);
  document = std::regex_replace(document, timestamp, " timestamp=\"{UTC}\"");
  // The buffer starts zeroed and its last byte is never offered to gethostname, so the name is
  // terminated even if it had to be cut.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::string hostname = std::string(" hostname=\"") + host + "\"";
  // The host name is searched for as plain text, so dots in it need no escaping. If the document
  // names another host, nothing is replaced and the comparison fails.
  if (const std::size_t at = document.find(hostname); at != std::string::npos) {
    document.replace(at, hostname.size(), " hostname=\"{HOST}\"");
  }
  return vesk::e2e::mask_thread_ids(document);
}

// Expected text for the fixture without its weird test: 16 tests, 6 failures, 2 skipped. Panic
// messages carry line and column numbers of runner_fixture.cpp, so moving code there means
// updating them here. Captured output is split at its newlines, which stand as character
// references outside the CDATA sections; "boom" with a final newline thus ends in an empty
// section. Passing tests show no output, even the one that prints.
const std::string fixture_ci_document =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites>"
    "<testsuite name=\"vesk-runner-fixture\" id=\"0\" errors=\"0\" failures=\"6\" tests=\"16\" "
    "skipped=\"2\" time=\"{S}\" timestamp=\"{UTC}\" hostname=\"{HOST}\" >"
    "<testcase classname=\"doc/src/lib.cpp\" name=\"pack (line 10)\" time=\"{S}\"/>"
    "<testcase classname=\"fixture\" name=\"child_thread_output\" time=\"{S}\">"
    "<failure message=\"child done\" type=\"assert\"/>"
    "<system-out><![CDATA[parent]]>&#xA;<![CDATA[child]]>&#xA;&#xA;"
    "<![CDATA[thread 'fixture::child_thread_output' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:26:18:]]>&#xA;"
    "<![CDATA[child done]]>&#xA;"
    "<![CDATA[note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace]]>"
    "&#xA;<![CDATA[]]></system-out></testcase>"
    "<testcase classname=\"fixture\" name=\"fails\" time=\"{S}\">"
    "<failure message=\"boom\" type=\"assert\"/>"
    "<system-out><![CDATA[about to fail]]>&#xA;&#xA;"
    "<![CDATA[thread 'fixture::fails' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:31:18:]]>&#xA;"
    "<![CDATA[boom]]>&#xA;<![CDATA[]]></system-out></testcase>"
    "<testcase classname=\"fixture\" name=\"ignored\" time=\"{S}\"><skipped/></testcase>"
    "<testcase classname=\"fixture\" name=\"ignored_with_message\" time=\"{S}\">"
    "<skipped message=\"needs an accelerator\"/></testcase>"
    "<testcase classname=\"fixture\" name=\"passes\" time=\"{S}\"/>"
    "<testcase classname=\"fixture\" name=\"prints_and_passes\" time=\"{S}\"/>"
    "<testcase classname=\"fixture\" name=\"returns_status\" time=\"{S}\">"
    "<failure message=\"the test returned a termination value with a non-zero status code (3) "
    "which indicates a failure\" type=\"assert\"/></testcase>"
    "<testcase classname=\"fixture\" name=\"should_panic\" time=\"{S}\"/>"
    "<testcase classname=\"fixture\" name=\"should_panic_but_returns\" time=\"{S}\">"
    "<failure message=\"test did not panic as expected at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:59:12\" type=\"assert\"/></testcase>"
    "<testcase classname=\"fixture\" name=\"should_panic_non_text\" time=\"{S}\">"
    "<failure message=\"expected panic with string value,&#xA; found non-string value: "
    "`int`&#xA;     expected substring: &quot;needle&quot;\" type=\"assert\"/>"
    "<system-out><![CDATA[]]>&#xA;<![CDATA[thread 'fixture::should_panic_non_text' ({tid}) "
    "panicked at crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:64:29:]]>&#xA;"
    "<![CDATA[a failure value of type `int`]]>&#xA;<![CDATA[]]></system-out></testcase>"
    "<testcase classname=\"fixture\" name=\"should_panic_substring\" time=\"{S}\"/>"
    "<testcase classname=\"fixture\" name=\"should_panic_wrong_message\" time=\"{S}\">"
    "<failure message=\"panic did not contain expected string&#xA;      panic message: "
    "&quot;haystack&quot;&#xA; expected substring: &quot;needle&quot;\" type=\"assert\"/>"
    "<system-out><![CDATA[]]>&#xA;<![CDATA[thread 'fixture::should_panic_wrong_message' "
    "({tid}) panicked at crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:73:18:]]>&#xA;"
    "<![CDATA[haystack]]>&#xA;<![CDATA[]]></system-out></testcase>"
    "<testcase classname=\"fixture\" name=\"sleeps\" time=\"{S}\"/>"
    "<testcase classname=\"integration\" name=\"integration_case\" time=\"{S}\"/>"
    "<testcase classname=\"main\" name=\"top_level\" time=\"{S}\"/>"
    "<system-out/><system-err/></testsuite></testsuites>\n";

TEST(ReportFile, JunitFileIsTheCiDocumentWithMeasuredTimes) {
  // The weird name holds a character XML 1.0 cannot carry; it is left out so
  // the whole document can be checked against the schema.
  for (const char* variable : {"VESK_TEST_REPORT", "XML_OUTPUT_FILE"}) {
    for (const char* console : {"pretty", "junit"}) {
      const ReportDirectory directory;
      const std::string path = directory.file("report.xml");
      // XML_OUTPUT_FILE takes the bare path, while VESK_TEST_REPORT needs the format in front, as
      // in junit:/tmp/x/report.xml.
      const std::string value = std::string(variable) == "XML_OUTPUT_FILE" ? path : "junit:" + path;
      const Completed alone = run_fixture(console, {"--skip", "weird"}, {});
      const Completed beside = run_fixture(console, {"--skip", "weird"}, {{variable, value}});
      EXPECT_EQ(masked(beside.out), masked(alone.out)) << variable << " " << console;
      EXPECT_EQ(beside.status, 101);

      const std::string document = read_file(path);
      std::vector<double> times;
      EXPECT_EQ(masked_ci_document(document, &times), fixture_ci_document) << variable;
      vesk::e2e::expect_valid_junit(document);
      // Times are measured without --report-time: the sleeping test's is
      // its sleep at least; the ignored tests, 14 and 15 here, have none.
      ASSERT_EQ(times.size(), 16U);
      // The times follow the order of the testcase elements in the expected document, counted from
      // zero: 13 is sleeps, 3 and 4 are ignored and ignored_with_message. Adding a fixture test
      // that sorts before them shifts these indices.
      EXPECT_GE(times[13], 0.02);
      EXPECT_EQ(times[3], 0.0);
      EXPECT_EQ(times[4], 0.0);
      EXPECT_EQ(directory.entries(), std::vector<std::string>{"report.xml"});
    }
  }
}

TEST(ReportFile, JunitFileOfEveryFixtureTestIsValid) {
  const ReportDirectory directory;
  const std::string path = directory.file("report.xml");
  const Completed done = run_fixture("pretty", {}, {{"XML_OUTPUT_FILE", path}});
  EXPECT_EQ(done.status, 101);
  const std::string document = read_file(path);
  // One more than the 16 above, because the weird test is not skipped here. Only the counts and
  // the validity are checked, not the whole text.
  EXPECT_NE(document.find("tests=\"17\" skipped=\"2\""), std::string::npos) << document;
  vesk::e2e::expect_valid_junit(document);
}

// A document far larger than the pieces it is written in stays whole and
// in the order the results came (table order, on one thread).
TEST(ReportFile, JunitFileOfALargeRunHoldsEveryTestInOrder) {
  const ReportDirectory directory;
  const std::string path = directory.file("report.xml");
  const Completed done = run({"vesk-runner-many",
                              {"--test-threads=1"},
                              {{"VESK_MANY_TESTS", "3000"}, {"XML_OUTPUT_FILE", path}}});
  EXPECT_EQ(done.status, 0);
  const std::string document = read_file(path);
  // Each search starts where the previous test was found. The names are all different, so a test
  // written ahead of its predecessor is not found and the order is checked along with the
  // presence.
  std::size_t at = 0;
  for (int i = 0; i < 3000; ++i) {
    // The text takes 56 characters and its terminator with a five-digit number, so 80 bytes are
    // enough.
    char testcase[80];
    std::snprintf(testcase, sizeof testcase,
                  "<testcase classname=\"unknown\" name=\"many::t%05d\" time=\"", i);
    at = document.find(testcase, at);
    // Has to stop the test: a search that starts from npos finds nothing, so each later test would
    // be reported as missing too.
    ASSERT_NE(at, std::string::npos) << "test " << i;
  }
  // Finding the last test does not show that the document was finished; the closing tags at the
  // very end do.
  EXPECT_TRUE(document.ends_with("<system-out/><system-err/></testsuite></testsuites>\n"));
  vesk::e2e::expect_valid_junit(document);
}

TEST(ReportFile, BothVariablesWriteTheirFilesAndAnOldReportIsReplaced) {
  const ReportDirectory directory;
  const std::string json = directory.file("r.json");
  const std::string xml = directory.file("r.xml");
  {
    // Puts an old report at the junit path only, so one run covers both replacing a file and
    // creating a new one. It is closed before the program starts, so the text is on file by then.
    std::FILE* stale = std::fopen(xml.c_str(), "w");
    std::fputs("stale", stale);
    std::fclose(stale);
  }
  // Started without the unstable options and the experimental variable that run_fixture adds, so
  // both report variables are shown to work without them.
  const Completed done =
      run({"vesk-gemm-e2e", {}, {{"VESK_TEST_REPORT", "json:" + json}, {"XML_OUTPUT_FILE", xml}}});
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(vesk::e2e::parse_json_lines(read_file(json)).size(), 4U);
  const std::string document = read_file(xml);
  // Compared only up to the suite's time, which varies. Old text left at the front of the file
  // would fail here.
  EXPECT_TRUE(
      document.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites>"
                           "<testsuite name=\"vesk-gemm-e2e\" id=\"0\" errors=\"0\" "
                           "failures=\"0\" tests=\"1\" skipped=\"0\" time=\""))
      << document;
  vesk::e2e::expect_valid_junit(document);
  EXPECT_EQ(directory.entries(), (std::vector<std::string>{"r.json", "r.xml"}));
}

TEST(ReportFile, UncreatablePathStopsTheRunBeforeAnyTest) {
  const ReportDirectory directory;
  // A directory already at the report's path is one way to make the file impossible to create; the
  // other cases use a parent directory that does not exist.
  std::filesystem::create_directory(directory.file("a_directory"));
  struct Case {
    std::string variable, value, error;
  };
  // The two kinds of failure are worded differently: a missing parent directory gives error 2
  // without the path, a directory in the file's place gives error 21 and names it.
  const std::vector<Case> cases = {
      {"VESK_TEST_REPORT", "junit:" + directory.file("missing/r.xml"),
       "io error when listing tests: No such file or directory (os error 2)"},
      {"XML_OUTPUT_FILE", directory.file("missing/r.xml"),
       "io error when listing tests: No such file or directory (os error 2)"},
      {"VESK_TEST_REPORT", "json:" + directory.file("a_directory"),
       "io error when creating report file " + directory.file("a_directory") +
           ": Is a directory (os error 21)"},
  };
  for (const Case& bad : cases) {
    // The log file is the witness that no test ran: it has to be still empty after the run.
    const Completed done = run(
        {"vesk-runner-fixture", {"--logfile", directory.file("log")}, {{bad.variable, bad.value}}});
    EXPECT_EQ(done.out, "") << bad.value;
    // The whole of standard error is compared, so the log file warning must come first and nothing
    // may follow the error.
    EXPECT_EQ(done.err, std::string(vesk::e2e::logfile_warning) + "error: " + bad.error + "\n");
    EXPECT_EQ(done.status, 101);
    EXPECT_EQ(read_file(directory.file("log")), "") << "a test ran: " << bad.value;
  }
  // Checked once after all the cases. The log is there, so its empty contents above were not just
  // an unreadable file, and the refused runs left no partial report and did not create the missing
  // directory.
  EXPECT_EQ(directory.entries(), (std::vector<std::string>{"a_directory", "log"}));
}

TEST(ReportFile, MalformedRequestIsRefused) {
  // Among these are an unknown format, a format without a path, a colon with nothing after it, and
  // a known format in capitals, which shows that case matters.
  for (const char* value : {"xml:report.xml", "junit", "json:", "JSON:r.json", ""}) {
    const Completed done = run({"vesk-gemm-e2e", {}, {{"VESK_TEST_REPORT", value}}});
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(done.err,
              std::string("error: VESK_TEST_REPORT must be junit:PATH or json:PATH (was ") + value +
                  ")\n");
    // A run with failing tests ends with 101 as well, so it is the message and the empty standard
    // output that show the run was refused.
    EXPECT_EQ(done.status, 101);
  }
}

}  // namespace
