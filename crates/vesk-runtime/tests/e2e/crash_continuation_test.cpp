// A crashing test costs only itself, end to end: the fixture's crashing tests
// (a null write, abort(), a crash on a thread the test started, an integer
// division by zero, a stack overflow, std::terminate) each end as that
// test's failure naming the signal, with what it printed; every other test
// runs and is reported once, in every format, at one and at four threads;
// one summary, status 101, report files in place, the premature-exit file
// gone.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "expect.hpp"
#include "external_tools.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::jq_raw;
using vesk::e2e::masked;
using vesk::e2e::read_file;
using vesk::e2e::run;
using vesk::e2e::TempDir;

// The crashing tests, each with the line standard error gets for it.
const std::map<std::string, std::string> crash_lines = {
    {"fixture::crashes", "error: test fixture::crashes died with signal SIGSEGV\n"},
    {"fixture::crashes_abort", "error: test fixture::crashes_abort died with signal SIGABRT\n"},
    {"fixture::crashes_child_thread",
     "error: test fixture::crashes_child_thread died with signal SIGSEGV\n"},
    {"fixture::crashes_divide_by_zero",
     "error: test fixture::crashes_divide_by_zero died with signal SIGFPE\n"},
    {"fixture::crashes_stack_overflow",
     "error: test fixture::crashes_stack_overflow died with signal SIGSEGV\n"},
    {"fixture::crashes_terminate",
     "error: test fixture::crashes_terminate died with signal SIGABRT\n"},
};

// Every test of the fixture with its crashing tests, in table order.
const std::vector<std::string> all_tests = {
    "doc/src/lib.cpp - pack (line 10)",
    "fixture::child_thread_output",
    "fixture::crashes",
    "fixture::crashes_abort",
    "fixture::crashes_child_thread",
    "fixture::crashes_divide_by_zero",
    "fixture::crashes_stack_overflow",
    "fixture::crashes_terminate",
    "fixture::fails",
    "fixture::ignored",
    "fixture::ignored_with_message",
    "fixture::passes",
    "fixture::prints_and_passes",
    "fixture::returns_status",
    "fixture::should_panic",
    "fixture::should_panic_but_returns",
    "fixture::should_panic_non_text",
    "fixture::should_panic_substring",
    "fixture::should_panic_wrong_message",
    "fixture::sleeps",
    "fixture::weird \"name\"\t\x1b é/&<>",
    "integration_case",
    "top_level",
};

// Expected standard output at one thread, where `{tid}` and `{S}` stand in place of the thread ids
// and the time that masked() replaces. The counts add up to the header: 9 + 12 + 2 = 23.
// fixture::returns_status is among the twelve failed names but has no output section. The
// backtrace hint appears once, under the first panic, and is not repeated by tests that run after
// a restart. The positions such as 26:18 point into the fixture's source, so moving lines there
// means changing them here.
const std::string one_thread_report =
    "\n"
    "running 23 tests\n"
    "test doc/src/lib.cpp - pack (line 10) ... ok\n"
    "test fixture::child_thread_output ... FAILED\n"
    "test fixture::crashes ... FAILED\n"
    "test fixture::crashes_abort ... FAILED\n"
    "test fixture::crashes_child_thread ... FAILED\n"
    "test fixture::crashes_divide_by_zero ... FAILED\n"
    "test fixture::crashes_stack_overflow ... FAILED\n"
    "test fixture::crashes_terminate ... FAILED\n"
    "test fixture::fails ... FAILED\n"
    "test fixture::ignored ... ignored\n"
    "test fixture::ignored_with_message ... ignored, needs an accelerator\n"
    "test fixture::passes ... ok\n"
    "test fixture::prints_and_passes ... ok\n"
    "test fixture::returns_status ... FAILED\n"
    "test fixture::should_panic - should panic ... ok\n"
    "test fixture::should_panic_but_returns - should panic ... FAILED\n"
    "test fixture::should_panic_non_text - should panic ... FAILED\n"
    "test fixture::should_panic_substring - should panic ... ok\n"
    "test fixture::should_panic_wrong_message - should panic ... FAILED\n"
    "test fixture::sleeps ... ok\n"
    "test fixture::weird \"name\"\t\x1b é/&<> ... ok\n"
    "test integration_case ... ok\n"
    "test top_level ... ok\n"
    "\n"
    "failures:\n"
    "\n"
    "---- fixture::child_thread_output stdout ----\n"
    "parent\n"
    "child\n"
    "\n"
    "thread 'fixture::child_thread_output' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:26:18:\n"
    "child done\n"
    "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n"
    "\n"
    "---- fixture::crashes stdout ----\n"
    "about to write through a null pointer\n"
    "note: test died with signal SIGSEGV (Segmentation fault)\n"
    "---- fixture::crashes_abort stdout ----\n"
    "about to abort\n"
    "note: test died with signal SIGABRT (Aborted)\n"
    "---- fixture::crashes_child_thread stdout ----\n"
    "parent before the crash\n"
    "about to write through a null pointer\n"
    "note: test died with signal SIGSEGV (Segmentation fault)\n"
    "---- fixture::crashes_divide_by_zero stdout ----\n"
    "note: test died with signal SIGFPE (Floating point exception)\n"
    "---- fixture::crashes_stack_overflow stdout ----\n"
    "note: test died with signal SIGSEGV (Segmentation fault)\n"
    "---- fixture::crashes_terminate stdout ----\n"
    "about to terminate\n"
    "fatal runtime error: an exception reached a frame that lets none pass\n"
    "note: test died with signal SIGABRT (Aborted)\n"
    "---- fixture::fails stdout ----\n"
    "about to fail\n"
    "\n"
    "thread 'fixture::fails' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:31:18:\n"
    "boom\n"
    "\n"
    "---- fixture::should_panic_but_returns stdout ----\n"
    "note: test did not panic as expected at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:59:12\n"
    "---- fixture::should_panic_non_text stdout ----\n"
    "\n"
    "thread 'fixture::should_panic_non_text' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:64:29:\n"
    "a failure value of type `int`\n"
    "note: expected panic with string value,\n"
    " found non-string value: `int`\n"
    "     expected substring: \"needle\"\n"
    "---- fixture::should_panic_wrong_message stdout ----\n"
    "\n"
    "thread 'fixture::should_panic_wrong_message' ({tid}) panicked at "
    "crates/vesk-runtime/tests/fixtures/runner_fixture.cpp:73:18:\n"
    "haystack\n"
    "note: panic did not contain expected string\n"
    "      panic message: \"haystack\"\n"
    " expected substring: \"needle\"\n"
    "\n"
    "failures:\n"
    "    fixture::child_thread_output\n"
    "    fixture::crashes\n"
    "    fixture::crashes_abort\n"
    "    fixture::crashes_child_thread\n"
    "    fixture::crashes_divide_by_zero\n"
    "    fixture::crashes_stack_overflow\n"
    "    fixture::crashes_terminate\n"
    "    fixture::fails\n"
    "    fixture::returns_status\n"
    "    fixture::should_panic_but_returns\n"
    "    fixture::should_panic_non_text\n"
    "    fixture::should_panic_wrong_message\n"
    "\n"
    "test result: FAILED. 9 passed; 12 failed; 2 ignored; 0 measured; 0 filtered out; "
    "finished in {S}s\n"
    "\n";

// Splits without keeping the line ends. A final line end adds no empty entry, but blank lines
// inside the text do: "a\n\nb\n" gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// How often each line of `text` occurs.
std::map<std::string, int> line_counts(const std::string& text) {
  std::map<std::string, int> counts;
  for (const std::string& line : lines_of(text)) ++counts[line];
  return counts;
}

// Standard error holds one crash line per crashing test of `expected`, in
// any order, and otherwise only notes of tests running beside a crash.
void expect_crash_lines(const std::string& err, const std::set<std::string>& expected) {
  // A multiset keeps duplicates, so a crash reported twice fails the comparison, while the order,
  // which depends on the threads, does not matter.
  std::multiset<std::string> crashes;
  for (const std::string& line : lines_of(err)) {
    // Which tests run beside a crash depends on timing, so these notes can be neither required nor
    // counted.
    if (line.starts_with("note: tests still running: ")) continue;
    // The line end is put back because the lines in crash_lines carry theirs.
    crashes.insert(line + "\n");
  }
  std::multiset<std::string> wanted;
  // at() throws for a name without an entry in crash_lines, so a misspelt name fails the test
  // instead of expecting nothing.
  for (const std::string& name : expected) wanted.insert(crash_lines.at(name));
  EXPECT_EQ(crashes, wanted) << err;
}

// Each test of `names` has exactly one "started" (unless ignored, then also
// one) and one result event in the json lines, with the crashed ones failed
// by their signal.
void expect_json_reports_each_once(const std::string& lines,
                                   const std::vector<std::string>& names) {
  // jq prints one name per line, which turns counting events into counting lines.
  const std::map<std::string, int> started =
      line_counts(jq_raw(R"(select(.type == "test" and .event == "started") | .name)", lines));
  const std::map<std::string, int> results =
      line_counts(jq_raw(R"(select(.type == "test" and .event != "started") | .name)", lines));
  // Comparing whole maps catches three mistakes at once: a missing name, a name that was not asked
  // for, and a count other than one.
  std::map<std::string, int> once;
  for (const std::string& name : names) once[name] = 1;
  // A name with a tab or ESC is written escaped; jq -r gives it back raw.
  EXPECT_EQ(started, once) << lines;
  EXPECT_EQ(results, once) << lines;
  // Not every failed event has a message, and startswith fails on null, so `// ""` supplies an
  // empty text for those. The output has lines of the form "name: test died with signal ...".
  const std::string crash_messages = jq_raw(
      R"(select(.event == "failed" and (.message // "" | startswith("test died"))) | .name + ": " + .message)",
      lines);
  for (const auto& [name, line] : crash_lines) {
    // Callers may pass only part of the fixture's tests, so crash lines of tests they did not
    // select are passed over. A crashing test that has no entry in crash_lines is checked for its
    // counts alone.
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    EXPECT_NE(crash_messages.find(name + ": test died with signal SIG"), std::string::npos)
        << name << "\n"
        << crash_messages;
  }
}

// The names in `directory`, sorted.
std::vector<std::string> entries_of(const TempDir& directory) {
  std::vector<std::string> names;
  // The iterator gives entries in no fixed order, hence the sort below. It lists whatever is
  // there, so a comparison with the result also finds leftover temporary files.
  for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// GoogleTest makes a new object of this class for each test, so each one starts with its own empty
// directory_.
class CrashContinuationTest : public testing::Test {
 protected:
  void SetUp() override {
    // A crash that does end a process leaves no core file.
    const rlimit no_core{0, 0};
    // The limit is set on this process and inherited by the programs it starts, including the
    // children they make in turn.
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
  }

  // The fixture with its crashing tests. The sanitizers keep the fatal
  // signals for themselves unless told not to.
  static Invocation fixture(std::vector<std::string> args, Invocation::Environment env = {}) {
    // try_emplace leaves a value the caller gave alone, so these two are defaults: a test that
    // passes VESK_FIXTURE_CRASH as "2" or a longer sleep keeps it.
    env.try_emplace("VESK_FIXTURE_CRASH", "1");
    env.try_emplace("VESK_FIXTURE_SLEEP_MS", "1");
    // This one is assigned, not defaulted, so it replaces whatever the caller passed. Without it
    // the `-Zunstable-options` of many tests below would be refused.
    env["VESK_TEST_EXPERIMENTAL"] = "1";
    for (const char* variable : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
      const char* inherited = std::getenv(variable);
      // Options already in the environment are kept in front, with a colon as the separator, and
      // the signal settings come last so that they win over an earlier setting. For instance "a=1"
      // becomes "a=1:handle_segv=0:" and so on.
      std::string options = inherited != nullptr ? std::string(inherited) + ":" : "";
      env[variable] = options + "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
    }
    return Invocation("vesk-runner-fixture", std::move(args), std::move(env));
  }

  std::vector<std::string> entries() const { return entries_of(directory_); }

  // What the fixture wrote to a console that is a pipe nobody reads for the
  // first `delay` seconds, and the status it ended with.
  struct ReadLate {
    std::string out;
    // Holds the text that the script's echo wrote, line end included, so callers compare it with
    // "101\n" and not with a number.
    std::string status;
    std::string err;
  };
  ReadLate run_read_late(const std::vector<std::string>& args, Invocation::Environment env,
                         const std::string& delay) {
    // fixture() is called for its environment. The program and arguments it sets are replaced
    // below by a shell that starts the fixture itself.
    Invocation invocation = fixture({}, std::move(env));
    invocation.program = "/bin/sh";
    // After the shift, "$@" is the fixture's path and its arguments. The fixture writes into a
    // pipe whose reader sleeps first, so once the pipe is full its writes block. A pipeline ends
    // with the status of its last command, here the reading side, so the fixture's own status is
    // saved to a file from inside the left side.
    invocation.args = {
        "-c",
        "out=$1 delay=$2; shift 2\n"
        "{ \"$@\"; echo $? >\"$out.status\"; } | { sleep \"$delay\"; cat; } >\"$out\"\n",
        "sh",
        directory_ / "out",
        delay,
        vesk::e2e::bin_path("vesk-runner-fixture")};
    // The test's arguments go last, behind the path of the fixture, and reach it unchanged through
    // "$@".
    invocation.args.insert(invocation.args.end(), args.begin(), args.end());
    const Completed done = run(invocation);
    // The shell waits for both sides of the pipe before it ends, so the two files are complete
    // when they are read. Standard error does not go through the pipe and is taken directly.
    return {read_file(directory_ / "out"), read_file(directory_ / "out.status"), done.err};
  }

  TempDir directory_;
};

TEST_F(CrashContinuationTest, OneThreadReportsEachCrashAsThatTestsFailureAndRunsTheRest) {
  // The premature-exit file is given a path here so that the directory listing further down can
  // show it was removed.
  const Completed done = run(fixture({"--test-threads=1", "--logfile", directory_ / "log"},
                                     {{"TEST_PREMATURE_EXIT_FILE", directory_ / "premature"},
                                      {"XML_OUTPUT_FILE", directory_ / "junit.xml"}}));
  EXPECT_EQ(masked(done.out), one_thread_report);
  // With one thread the crash lines come in table order and can be compared exactly. The warning
  // has no line end, so the first error follows it on the same line, and it appears once although
  // the run restarts six times.
  EXPECT_EQ(done.err,
            "warning: `--logfile` is deprecated"
            "error: test fixture::crashes died with signal SIGSEGV\n"
            "error: test fixture::crashes_abort died with signal SIGABRT\n"
            "error: test fixture::crashes_child_thread died with signal SIGSEGV\n"
            "error: test fixture::crashes_divide_by_zero died with signal SIGFPE\n"
            "error: test fixture::crashes_stack_overflow died with signal SIGSEGV\n"
            "error: test fixture::crashes_terminate died with signal SIGABRT\n");
  EXPECT_EQ(done.status, 101);

  // The log goes on across every restart, one line per test.
  const std::vector<std::string> log = lines_of(read_file(directory_ / "log"));
  // Two messages of expected failures span three lines each.
  ASSERT_EQ(log.size(), all_tests.size() + 4) << read_file(directory_ / "log");
  // The first six lines come before the messages that span several lines, so here a test's place
  // in the table is also its place in the log. The size check above makes these lookups valid.
  EXPECT_EQ(log[0], "ok doc/src/lib.cpp - pack (line 10)");
  EXPECT_EQ(log[1], "failed fixture::child_thread_output");
  EXPECT_EQ(log[2], "failed: test died with signal SIGSEGV (Segmentation fault) fixture::crashes");
  EXPECT_EQ(log[3], "failed: test died with signal SIGABRT (Aborted) fixture::crashes_abort");
  EXPECT_EQ(log[5],
            "failed: test died with signal SIGFPE (Floating point exception) "
            "fixture::crashes_divide_by_zero");
  // The last test is looked up from the end, because the longer messages before it shift the later
  // positions by four.
  EXPECT_EQ(log.back(), "ok top_level");

  // The comparison covers the whole directory: the premature-exit file is gone, and the restarts
  // left no files of their own.
  EXPECT_EQ(entries(), (std::vector<std::string>{"junit.xml", "log"}));
  const std::string junit = read_file(directory_ / "junit.xml");
  vesk::e2e::expect_valid_junit(junit);
  EXPECT_NE(junit.find(" failures=\"12\" tests=\"23\" skipped=\"2\""), std::string::npos) << junit;
  EXPECT_NE(junit.find("<testcase classname=\"fixture\" name=\"crashes_child_thread\""),
            std::string::npos);
  // Line ends are written between the CDATA parts as character references, so output ending in a
  // line end closes with an empty part. The note about the signal is in the message attribute and
  // is not repeated in the captured output.
  EXPECT_NE(junit.find("<failure message=\"test died with signal SIGSEGV (Segmentation fault)\" "
                       "type=\"assert\"/><system-out><![CDATA[parent before the crash]]>&#xA;"
                       "<![CDATA[about to write through a null pointer]]>&#xA;<![CDATA[]]>"
                       "</system-out></testcase>"),
            std::string::npos)
      << junit;
}

// Every format at one and four threads, with both report files beside it.
TEST_F(CrashContinuationTest, EveryFormatReportsEveryTestOnceAtAnyThreadCount) {
  for (const char* threads : {"--test-threads=1", "--test-threads=4"}) {
    for (const char* format : {"pretty", "terse", "json", "junit"}) {
      SCOPED_TRACE(std::string(threads) + " " + format);
      // Each of the eight combinations gets its own directory, which hides directory_, so files
      // from one cannot satisfy or spoil the checks of another.
      const TempDir directory;
      const Completed done = run(fixture({threads, "-Zunstable-options", "--format", format},
                                         {{"TEST_PREMATURE_EXIT_FILE", directory / "premature"},
                                          {"VESK_TEST_REPORT", "json:" + directory / "report.json"},
                                          {"XML_OUTPUT_FILE", directory / "junit.xml"}}));
      EXPECT_EQ(done.status, 101);
      // With four threads the crashes come in no fixed order, so the lines are compared as a set
      // with counts.
      expect_crash_lines(
          done.err, {"fixture::crashes", "fixture::crashes_abort", "fixture::crashes_child_thread",
                     "fixture::crashes_divide_by_zero", "fixture::crashes_stack_overflow",
                     "fixture::crashes_terminate"});
      // The text stops before the time, which differs from run to run.
      const std::string summary =
          "test result: FAILED. 9 passed; 12 failed; 2 ignored; 0 measured; 0 filtered out; ";
      // A std::string is needed for the comparisons below, since comparing the character pointers
      // would compare addresses.
      const std::string format_name = format;
      if (format_name == "pretty") {
        const std::map<std::string, int> counts = line_counts(done.out);
        for (const std::string& name : all_tests) {
          int reported = 0;
          for (const auto& [line, count] : counts) {
            // The space after the name keeps fixture::crashes from also matching the line of
            // fixture::crashes_abort. It still matches names followed by " - should panic".
            if (line.starts_with("test " + name + " ")) reported += count;
          }
          EXPECT_EQ(reported, 1) << name << "\n" << done.out;
        }
      }
      if (format_name == "terse") {
        for (const auto& [name, line] : crash_lines) {
          // Looking up a line that is not there gives 0, so a missing report shows up as a wrong
          // count.
          EXPECT_EQ(line_counts(done.out)[name + " --- FAILED"], 1) << name << "\n" << done.out;
        }
      }
      if (format_name == "pretty" || format_name == "terse") {
        EXPECT_EQ(done.out.find("\nrunning 23 tests\n"), 0u) << done.out;
        // SIGFPE is chosen because a single test dies of it. The SIGSEGV and SIGABRT notes belong
        // to several tests and would count higher.
        EXPECT_EQ(line_counts(done.out)["note: test died with signal SIGFPE (Floating point "
                                        "exception)"],
                  1)
            << done.out;
        // This has to stop the test on failure: if the summary were missing, the two searches
        // below would return the same "not found" value and agree.
        ASSERT_NE(done.out.find(summary), std::string::npos) << done.out;
        EXPECT_EQ(done.out.find(summary), done.out.rfind(summary));
      }
      if (format_name == "json") {
        expect_json_reports_each_once(done.out, all_tests);
        // The started event has no counts, so they come out as empty fields, and the closing event
        // gives 9 and 12. Two lines in total mean that the restarts opened and closed no further
        // suite.
        EXPECT_EQ(
            jq_raw(R"(select(.type == "suite") | [.event, .passed, .failed] | @csv)", done.out),
            "\"started\",,\n\"failed\",9,12\n");
      }
      if (format_name == "junit") {
        vesk::e2e::expect_valid_junit(done.out);
        EXPECT_NE(done.out.find(" failures=\"12\" tests=\"23\" skipped=\"2\" >"),
                  std::string::npos);
        // The document is written on one line, so a second document or stray text on a line of its
        // own would raise this number.
        EXPECT_EQ(line_counts(done.out).size(), 1u);
      }

      // The report files are whole, at their paths, and nothing else is left.
      EXPECT_EQ(entries_of(directory), (std::vector<std::string>{"junit.xml", "report.json"}));
      // The json report file is checked in each combination, whatever format the console uses.
      expect_json_reports_each_once(read_file(directory / "report.json"), all_tests);
      const std::string junit = read_file(directory / "junit.xml");
      vesk::e2e::expect_valid_junit(junit);
      for (const std::string name :
           {"crashes", "crashes_abort", "crashes_child_thread", "crashes_divide_by_zero",
            "crashes_stack_overflow", "crashes_terminate", "passes", "sleeps"}) {
        // The closing quote is part of the text searched for, so "crashes" does not match
        // "crashes_abort". An equal first and last position then means exactly one test case.
        const std::string testcase = "<testcase classname=\"fixture\" name=\"" + name + "\"";
        EXPECT_NE(junit.find(testcase), std::string::npos) << name;
        EXPECT_EQ(junit.find(testcase), junit.rfind(testcase)) << name;
      }
    }
  }
}

TEST_F(CrashContinuationTest, TheCiDocumentIsStampedWithTheRunsFirstStartNotItsRestart) {
  // The seed runs the sleeping test first: the crash, and the restart, come
  // two seconds after the run began.
  const std::time_t before = std::time(nullptr);
  // The sleep of 2100 ms makes the two possible stamps tell apart. If `before` is 100 and the run
  // starts at 100.9, its stamp is 100 or 101, while a stamp taken at the restart would be 103. A
  // restart can give no less than `before` + 2.
  const Completed done = run(
      fixture({"--test-threads=1", "-Zunstable-options", "--shuffle-seed", "2", "--exact",
               "fixture::sleeps", "fixture::crashes"},
              {{"VESK_FIXTURE_SLEEP_MS", "2100"}, {"XML_OUTPUT_FILE", directory_ / "junit.xml"}}));
  EXPECT_EQ(done.status, 101);
  EXPECT_EQ(done.err, crash_lines.at("fixture::crashes"));
  const std::string document = read_file(directory_ / "junit.xml");
  std::smatch stamp;
  ASSERT_TRUE(std::regex_search(document, stamp, std::regex(" timestamp=\"([^\"]+)\"")));
  // Starts zeroed because strptime fills in only the fields its format names, and timegm reads
  // others as well. The stamp is in UTC, so timegm is used where mktime would apply the local time
  // zone.
  std::tm parts{};
  ASSERT_NE(::strptime(stamp[1].str().c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts), nullptr);
  // Within a second of the start (the second may turn meanwhile), not two.
  EXPECT_LE(::timegm(&parts), before + 1) << stamp[1];
}

TEST_F(CrashContinuationTest, EachShardGoesOnAfterItsCrashes) {
  // Collects the results of both shards, so that the comparison after the loop shows each test ran
  // in exactly one of them.
  std::vector<std::string> reported;
  for (const char* index : {"0", "1"}) {
    const Completed done =
        run(fixture({"--test-threads=4", "-Zunstable-options", "--format", "json"},
                    {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", index}}));
    EXPECT_EQ(done.status, 101) << index;
    for (const std::string& name :
         lines_of(jq_raw(R"(select(.type == "test" and .event != "started") | .name)", done.out))) {
      reported.push_back(name);
    }
    // The 23 tests split into 12 for shard 0 and 11 for shard 1, and each shard counts the other's
    // tests as filtered out.
    EXPECT_EQ(
        jq_raw(R"(select(.type == "suite" and .event != "started") | .filtered_out)", done.out),
        std::string(index) == "0" ? "11\n" : "12\n");
  }
  // all_tests is in sorted order already, so after sorting the two lists can be compared directly.
  // A test run by both shards would appear twice and fail the comparison.
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, all_tests);
}

TEST_F(CrashContinuationTest, FailFastEndsTheRunAfterACrash) {
  // One thread: the crash is the first result, and the run ends with it.
  const Completed serial =
      run(fixture({"--test-threads=1", "-Zunstable-options", "--fail-fast", "--exact",
                   "fixture::crashes_abort", "fixture::passes", "top_level"},
                  {{"TEST_PREMATURE_EXIT_FILE", directory_ / "premature"}}));
  // The two tests after the crash were selected but not started, so the header says 3 while the
  // summary counts one failure. The 20 filtered out are the other tests of the 23.
  EXPECT_EQ(masked(serial.out),
            "\n"
            "running 3 tests\n"
            "test fixture::crashes_abort ... FAILED\n"
            "\n"
            "failures:\n"
            "\n"
            "---- fixture::crashes_abort stdout ----\n"
            "about to abort\n"
            "note: test died with signal SIGABRT (Aborted)\n"
            "\n"
            "failures:\n"
            "    fixture::crashes_abort\n"
            "\n"
            "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 20 filtered out; "
            "finished in {S}s\n"
            "\n");
  EXPECT_EQ(serial.err, "error: test fixture::crashes_abort died with signal SIGABRT\n");
  EXPECT_EQ(serial.status, 101);
  // Ending early must still remove the premature-exit file, and no other file may remain.
  EXPECT_EQ(entries(), std::vector<std::string>{});

  // Several threads: tests that finished before the crash are reported,
  // the others are not run again.
  const Completed parallel = run(fixture({"--test-threads=4", "-Zunstable-options", "--fail-fast",
                                          "--format", "json", "fixture::crashes"}));
  EXPECT_EQ(parallel.status, 101);
  const std::string results =
      jq_raw(R"(select(.type == "test" and .event != "started") | .event)", parallel.out);
  // Without `--exact` the filter is matched as part of the name and selects all six crashing
  // tests. Just one of them may end up with a result, even though four can be running.
  EXPECT_EQ(results, "failed\n") << parallel.out;
  EXPECT_EQ(jq_raw(R"(select(.type == "suite" and .event == "failed") | .failed)", parallel.out),
            "1\n");
}

TEST_F(CrashContinuationTest, ARunWhereEveryTestCrashesEnds) {
  for (const char* threads : {"--test-threads=1", "--test-threads=4"}) {
    // With six crashing tests and no others selected, each start of the run ends in a crash until
    // none is left. It has to finish with a summary instead of starting again. `--report-time` is
    // there for the time check at the end.
    const Completed done = run(fixture(
        {threads, "-Zunstable-options", "--format", "json", "--report-time", "fixture::crashes"}));
    EXPECT_EQ(done.status, 101) << threads << "\n" << done.err;
    std::vector<std::string> crashing;
    for (const auto& [name, line] : crash_lines) crashing.push_back(name);
    expect_json_reports_each_once(done.out, crashing);
    EXPECT_EQ(
        jq_raw(R"(select(.type == "suite" and .event != "started") | [.passed, .failed] | @csv)",
               done.out),
        "0,6\n")
        << threads;
    // The crashed tests carry the time they ran until the crash.
    EXPECT_EQ(
        jq_raw(R"(select(.type == "test" and .event == "failed") | .exec_time >= 0)", done.out),
        "true\ntrue\ntrue\ntrue\ntrue\ntrue\n");
  }
}

TEST_F(CrashContinuationTest, AShuffledRunKeepsItsSeedAndOrderAcrossCrashes) {
  // No seed is given, so the run picks one itself. A restart that picked another would shuffle
  // differently and could repeat or lose tests, which the check of the names below would show.
  const Completed done =
      run(fixture({"--test-threads=1", "-Zunstable-options", "--format", "json", "--shuffle"}));
  EXPECT_EQ(done.status, 101);
  expect_json_reports_each_once(done.out, all_tests);
  // One line means one started event for the whole run, and "number" means that it carries the
  // seed, since an absent one would print "null".
  EXPECT_EQ(jq_raw(R"(select(.type == "suite" and .event == "started") | .shuffle_seed | type)",
                   done.out),
            "number\n");
  // One thread: every result follows its own start.
  EXPECT_EQ(jq_raw(R"(select(.type == "test" and .event == "started") | .name)", done.out),
            jq_raw(R"(select(.type == "test" and .event != "started") | .name)", done.out));
}

}  // namespace

// After the first crash the process its caller started keeps the run and
// goes on in a child: a signal sent to end the run reaches that child, the
// process ends by the signal, and nothing is left running.
TEST_F(CrashContinuationTest, ASignalToEndTheRunEndsItAfterACrashWithNothingLeftRunning) {
  // The sleep of a minute ensures that the test is still running when the signal is sent, so a run
  // that ignored the signal would be noticed.
  Invocation invocation = fixture({}, {{"VESK_FIXTURE_SLEEP_MS", "60000"}});
  // The fixture runs in the background while the script polls its output for the sleeping test, at
  // most 2000 times at 0.01 s, about 20 s. By then the crash has happened and the run goes on in a
  // child, whose id is read from /proc before the signal is sent, because it could not be found
  // afterwards. `kill -0` sends nothing and only asks whether the process exists.
  const std::string script =
      "\"$1\" --test-threads=1 --exact fixture::crashes fixture::sleeps >\"$2\" 2>/dev/null &\n"
      "pid=$!\n"
      "tries=0\n"
      "until grep -q 'test fixture::sleeps' \"$2\" || [ $tries -ge 2000 ]; do\n"
      "  sleep 0.01; tries=$((tries + 1))\n"
      "done\n"
      "child=$(cat /proc/$pid/task/$pid/children)\n"
      "kill -TERM $pid\n"
      "wait $pid\n"
      "status=$?\n"
      "[ -n \"$child\" ] && kill -0 $child 2>/dev/null && echo \"child $child still runs\"\n"
      "echo \"status $status, child ${child:+made}\"\n";
  // The word "sh" becomes $0, so the fixture's path is $1 and the output file is $2 in the script.
  invocation.args = {"-c", script, "sh", vesk::e2e::bin_path("vesk-runner-fixture"),
                     directory_ / "out"};
  invocation.program = "/bin/sh";
  const Completed done = run(invocation);
  // 143 is 128 + 15, the status the shell gives for a process ended by SIGTERM. "made" appears
  // only if a child was found, so the test cannot pass on a run that had none, and a surviving
  // child would add a line in front.
  EXPECT_EQ(done.out, "status 143, child made\n") << done.err;
  // The test still running is reported, interrupted, and the run ends.
  EXPECT_EQ(masked(read_file(directory_ / "out")),
            "\n"
            "running 2 tests\n"
            "test fixture::crashes ... FAILED\n"
            "test fixture::sleeps ... FAILED\n"
            "\n"
            "failures:\n"
            "\n"
            "---- fixture::crashes stdout ----\n"
            "about to write through a null pointer\n"
            "note: test died with signal SIGSEGV (Segmentation fault)\n"
            "---- fixture::sleeps stdout ----\n"
            "note: interrupted by SIGTERM\n"
            "\n"
            "failures:\n"
            "    fixture::crashes\n"
            "    fixture::sleeps\n"
            "\n"
            "test result: FAILED. 0 passed; 2 failed; 0 ignored; 0 measured; 21 filtered out; "
            "finished in {S}s\n"
            "\n");
}

// A test that closes standard output before it crashes takes neither the
// console, which the runner writes through a descriptor of its own, nor the
// run's report files.
TEST_F(CrashContinuationTest, ATestThatClosesStandardOutputAndCrashesLeavesTheReportFilesWhole) {
  const Completed done = run(fixture(
      {"--test-threads=1", "--exact", "fixture::closes_stdout_and_crashes", "fixture::passes"},
      {{"VESK_FIXTURE_CRASH", "2"},
       {"XML_OUTPUT_FILE", directory_ / "junit.xml"},
       {"VESK_TEST_REPORT", "json:" + directory_ / "report.json"}}));
  EXPECT_EQ(done.status, 101);
  EXPECT_EQ(masked(done.out),
            "\nrunning 2 tests\n"
            "test fixture::closes_stdout_and_crashes ... FAILED\n"
            "test fixture::passes ... ok\n"
            "\n"
            "failures:\n"
            "\n"
            "---- fixture::closes_stdout_and_crashes stdout ----\n"
            "note: test died with signal SIGSEGV (Segmentation fault)\n"
            "\n"
            "failures:\n"
            "    fixture::closes_stdout_and_crashes\n"
            "\n"
            "test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 26 filtered out; "
            "finished in {S}s\n"
            "\n");
  const std::string junit = read_file(directory_ / "junit.xml");
  vesk::e2e::expect_valid_junit(junit);
  EXPECT_NE(junit.find(" failures=\"1\" tests=\"2\""), std::string::npos) << junit;
  expect_json_reports_each_once(read_file(directory_ / "report.json"),
                                {"fixture::closes_stdout_and_crashes", "fixture::passes"});
}

// A socket the crashed test bound is not held by the run that goes on, so a
// later test can bind its address again.
TEST_F(CrashContinuationTest, WhatACrashedTestLeftOpenEndsWithIt) {
  // One thread keeps the two tests from overlapping, so the second can bind only if nothing still
  // holds the socket of the first. The path lies in this test's own directory, away from other
  // runs.
  const Completed done =
      run(fixture({"--test-threads=1", "--exact", "fixture::crashes_holding_socket",
                   "fixture::takes_the_socket_again"},
                  {{"VESK_FIXTURE_CRASH", "2"}, {"VESK_FIXTURE_SOCKET", directory_ / "socket"}}));
  EXPECT_EQ(done.status, 101);
  // The status is 101 either way because of the crash, so it says nothing about the second test.
  // Its own result line has to be looked for.
  EXPECT_NE(done.out.find("test fixture::takes_the_socket_again ... ok\n"), std::string::npos)
      << done.out << done.err;
}

TEST_F(CrashContinuationTest, TheRunGoesOnUnderAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory takes more address space than these limits";
#endif
  // The tightest leaves no room to map the crashed test's whole output area
  // at once: the journal is written, not mapped, and the run still ends with
  // its summary.
  const std::pair<const char*, const char*> limits[] = {{"1000000", "--test-threads=1"},
                                                        {"4000000", "--test-threads=1"},
                                                        {"150000", "--test-threads=2"}};
  for (const auto& [kilobytes, threads] : limits) {
    SCOPED_TRACE(std::string(kilobytes) + " " + threads);
    Invocation invocation = fixture({});
    invocation.program = "/bin/sh";
    invocation.args = {"-c",
                       "ulimit -v \"$1\" && shift && exec \"$@\"",
                       "sh",
                       kilobytes,
                       vesk::e2e::bin_path("vesk-runner-fixture"),
                       threads,
                       "-Zunstable-options",
                       "--format",
                       "json"};
    const Completed done = run(invocation);
    EXPECT_EQ(done.status, 101) << done.err;
    expect_json_reports_each_once(done.out, all_tests);
  }
}

// The loud failure's line is more than the pipe holds; the crash comes while
// the main thread waits for the reader, which starts after six seconds: longer
// than a crash waits for a step of the main thread that is not writing.
TEST_F(CrashContinuationTest, AResultTheConsoleIsSlowToTakeReachesItWholeDespiteACrash) {
  // Two threads are needed for the crash to happen while the result of the other test is being
  // written.
  const ReadLate done =
      run_read_late({"--test-threads=2", "-Zunstable-options", "--format", "json", "--exact",
                     "fixture::crashes_late", "fixture::fails_loudly"},
                    {{"VESK_FIXTURE_CRASH", "2"}, {"VESK_FIXTURE_SLEEP_MS", "300"}}, "6");
  EXPECT_EQ(done.status, "101\n");
  expect_json_reports_each_once(done.out, {"fixture::crashes_late", "fixture::fails_loudly"});
  // 262144 is 256 KiB, four times the usual 64 KiB capacity of a Linux pipe, so the line cannot
  // fit in one go. A line cut short would not be valid json, and the length check also rules out
  // shortened output in a line that does parse.
  EXPECT_EQ(
      jq_raw(
          R"(select(.name == "fixture::fails_loudly" and .event == "failed") | .stdout | length >= 262144)",
          done.out),
      "true\n");
}

// After fail-fast the report is written while another test still runs; the
// console is slow to take it, and that test crashes meanwhile.
TEST_F(CrashContinuationTest, ACrashWhileAFailFastRunEndsLeavesItsReportWhole) {
  // The reader waits one second here, and the sleep setting of 300 ms is well below that, so the
  // crash falls into the time when the report is still being written.
  const ReadLate done = run_read_late({"--test-threads=2", "-Zunstable-options", "--fail-fast",
                                       "--exact", "fixture::crashes_late", "fixture::fails_loudly"},
                                      {{"VESK_FIXTURE_CRASH", "2"},
                                       {"VESK_FIXTURE_SLEEP_MS", "300"},
                                       {"XML_OUTPUT_FILE", directory_ / "junit.xml"},
                                       {"TEST_PREMATURE_EXIT_FILE", directory_ / "premature"}},
                                      "1");
  EXPECT_EQ(done.status, "101\n");
  // The crash is still named on standard error, although it comes too late to be counted in the
  // summary.
  EXPECT_EQ(done.err, "error: test fixture::crashes_late died with signal SIGSEGV\n");
  // Two tests were started but one failure is counted, the one that ended the run. The output is
  // very long, so a failed check prints just its last 2000 characters.
  EXPECT_NE(done.out.find("\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; "),
            std::string::npos)
      << done.out.substr(done.out.size() > 2000 ? done.out.size() - 2000 : 0);
  vesk::e2e::expect_valid_junit(read_file(directory_ / "junit.xml"));
  // "out" and "out.status" come from the helper's shell script. Beside them only the finished
  // report remains, and the premature-exit file is gone.
  EXPECT_EQ(entries(), (std::vector<std::string>{"junit.xml", "out", "out.status"}));
}
