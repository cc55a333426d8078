// Failures outside any test (vesk-runner-outside: shared resources whose
// destructors fail at the run's end; a check on a thread no test started)
// fail the run's documents too, as one more failed test named
// "<outside any test>" holding the reports, while the console's pretty report
// stays as it is.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "expect.hpp"
#include "external_tools.hpp"
#include "process.hpp"
#include "time_masks.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::masked;
using vesk::e2e::read_file;
using vesk::e2e::run;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The CI document with its start time, host and times masked.
std::string masked_document(std::string document) {
  static const std::regex suite(" time=\"[0-9.]+\" timestamp=\"[0-9T:Z-]+\" hostname=\"[^\"]*\"");
  document =
      std::regex_replace(document, suite, " time=\"{S}\" timestamp=\"{UTC}\" hostname=\"{HOST}\"");
  return masked(vesk::e2e::mask_junit_times(document));
}

Completed run_outside(const char* failing, Invocation::Environment env,
                      std::vector<std::string> args = {"--test-threads=1"}) {
  if (failing != nullptr) env["VESK_FIXTURE_OUTSIDE"] = failing;
  return run({"vesk-runner-outside", std::move(args), std::move(env)});
}

const std::string check_report =
    "\nthread 'main' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/outside_failures.cpp:21:5:\n"
    "assertion failed: !failing(\"check\")\n"
    "the device did not close\n"
    "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n";

TEST(OutsideFailures, ACheckFailedInASharedDestructorFailsTheReportFiles) {
  const vesk::e2e::TempDir directory;
  const std::string json = directory / "report.json";
  const std::string xml = directory / "report.xml";
  const Completed green = run_outside(nullptr, {});
  const Completed done =
      run_outside("check", {{"VESK_TEST_REPORT", "json:" + json}, {"XML_OUTPUT_FILE", xml}});
  EXPECT_EQ(done.status, 101);
  // The console shows what it always showed; the report is on standard error.
  EXPECT_EQ(masked(done.out), masked(green.out));
  EXPECT_EQ(masked(done.err), check_report);

  EXPECT_EQ(
      vesk::e2e::mask_json_exec_times(masked(read_file(json))),
      "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 2 }\n"
      "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"outside::uses_the_client\" }\n"
      "{ \"type\": \"test\", \"name\": \"outside::uses_the_client\", \"event\": \"ok\" }\n"
      "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"outside::uses_the_device\" }\n"
      "{ \"type\": \"test\", \"name\": \"outside::uses_the_device\", \"event\": \"ok\" }\n"
      "{ \"type\": \"test\", \"name\": \"<outside any test>\", \"event\": \"failed\", "
      "\"stdout\": \"\\nthread 'main' ({tid}) panicked at "
      "crates/vesk-runtime/tests/fixtures/outside_failures.cpp:21:5:\\n"
      "assertion failed: !failing(\\\"check\\\")\\nthe device did not close\\n"
      "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\\n\", "
      "\"message\": \"assertion failed: !failing(\\\"check\\\")\\nthe device did not close\" }\n"
      "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 2, \"failed\": 1, "
      "\"ignored\": 0, \"measured\": 0, \"filtered_out\": 0, \"exec_time\": {S} }\n");

  const std::string document = read_file(xml);
  vesk::e2e::expect_valid_junit(document);
  EXPECT_EQ(masked_document(document),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites>"
            "<testsuite name=\"vesk-runner-outside\" id=\"0\" errors=\"0\" failures=\"1\" "
            "tests=\"3\" skipped=\"0\" time=\"{S}\" timestamp=\"{UTC}\" hostname=\"{HOST}\" >"
            "<testcase classname=\"unknown\" name=\"outside::uses_the_client\" time=\"{S}\"/>"
            "<testcase classname=\"unknown\" name=\"outside::uses_the_device\" time=\"{S}\"/>"
            "<testcase classname=\"unknown\" name=\"&lt;outside any test>\" time=\"{S}\">"
            "<failure message=\"assertion failed: !failing(&quot;check&quot;)&#xA;"
            "the device did not close\" type=\"assert\"/><system-out><![CDATA[]]>&#xA;"
            "<![CDATA[thread 'main' ({tid}) panicked at "
            "crates/vesk-runtime/tests/fixtures/outside_failures.cpp:21:5:]]>&#xA;"
            "<![CDATA[assertion failed: !failing(\"check\")]]>&#xA;"
            "<![CDATA[the device did not close]]>&#xA;"
            "<![CDATA[note: run with `VESK_BACKTRACE=1` environment variable to display a "
            "backtrace]]>&#xA;<![CDATA[]]></system-out></testcase>"
            "<system-out/><system-err/></testsuite></testsuites>\n");
}

// An unmet expectation of a mock, and an assertion that ends the process in a
// destructor, reach the report files and the json and junit consoles alike.
TEST(OutsideFailures, EveryKindOfFailureReachesEveryDocument) {
  const struct {
    const char* failing;
    const char* message;
  } cases[] = {
      {"mock", "Actual function call count doesn't match EXPECT_CALL(connection, close())..."},
      {"assert", "assertion failed: false\nthe device is gone"},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.failing);
    const vesk::e2e::TempDir directory;
    const std::string xml = directory / "report.xml";
    const Completed done = run_outside(one.failing, {{"XML_OUTPUT_FILE", xml}});
    EXPECT_EQ(done.status, 101);
    const std::string document = read_file(xml);
    vesk::e2e::expect_valid_junit(document);
    EXPECT_TRUE(contains(document, "failures=\"1\" tests=\"3\"")) << document;

    const Completed json = run_outside(one.failing, {{"VESK_TEST_EXPERIMENTAL", "1"}},
                                       {"-Z", "unstable-options", "--format", "json"});
    EXPECT_EQ(json.status, 101);
    EXPECT_EQ(
        vesk::e2e::jq_raw("select(.name == \"<outside any test>\") | .event, .message", json.out)
            .substr(0, 7 + std::string(one.message).size()),
        std::string("failed\n") + one.message);
    EXPECT_TRUE(contains(json.out, "\"event\": \"failed\", \"passed\": 2, \"failed\": 1,"))
        << json.out;

    const Completed junit = run_outside(one.failing, {{"VESK_TEST_EXPERIMENTAL", "1"}},
                                        {"-Z", "unstable-options", "--format", "junit"});
    EXPECT_EQ(junit.status, 101);
    vesk::e2e::expect_valid_junit(junit.out);
    EXPECT_TRUE(contains(junit.out, "failures=\"1\" tests=\"3\"")) << junit.out;
  }
}

// A check that fails on a thread no test started, beside two tests.
TEST(OutsideFailures, AFailureOnAPoolThreadFailsTheReportFile) {
  const vesk::e2e::TempDir directory;
  const std::string json = directory / "report.json";
  const Completed done =
      run({"vesk-runner-isolation",
           {"--test-threads=4", "--exact", "pool::check_fails_beside_another_test", "pool::sleeps"},
           {{"VESK_TEST_REPORT", "json:" + json}}});
  EXPECT_EQ(done.status, 101);
  EXPECT_EQ(
      vesk::e2e::jq_raw("select(.name == \"<outside any test>\") | .message", read_file(json)),
      "assertion `left == right` failed\n  left: 9\n right: 10\n  expr: 9 == 10\n");
}

}  // namespace
