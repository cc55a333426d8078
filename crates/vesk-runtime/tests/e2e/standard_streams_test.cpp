// What tests do with the standard streams and descriptors (vesk-runner-streams)
// behaves as under a framework that runs one test at a time, at one thread and
// at four, and no test can take the runner's report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect.hpp"
#include "external_tools.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::masked;

Completed run_streams(std::vector<std::string> args) {
  return vesk::e2e::run({"vesk-runner-streams", std::move(args)});
}

// The "---- NAME stdout ----" block of a pretty report, up to the blank line
// that ends it.
std::string section(const std::string& report, const std::string& name) {
  const std::string heading = "---- " + name + " stdout ----\n";
  const std::size_t start = report.find(heading);
  if (start == std::string::npos) return "<no section for " + name + ">";
  const std::size_t from = start + heading.size();
  return report.substr(from, report.find("\n\n", from) + 1 - from);
}

const char* const thread_counts[] = {"--test-threads=1", "--test-threads=4"};

TEST(StandardStreams, ATestThatTakesDescriptorsOneAndTwoLeavesTheReportWhole) {
  for (const char* threads : thread_counts) {
    SCOPED_TRACE(threads);
    const Completed done = run_streams({threads, "console::"});
    EXPECT_EQ(done.status, 0);
    for (const char* name : {"taken_by_a_test", "beside_1", "beside_2", "beside_3", "beside_4",
                             "beside_5", "beside_6"}) {
      EXPECT_NE(done.out.find("test console::" + std::string(name) + " ... ok\n"),
                std::string::npos)
          << name << "\n"
          << done.out;
    }
    EXPECT_NE(masked(done.out).find("\ntest result: ok. 7 passed; 0 failed; 0 ignored; 0 measured; "
                                    "18 filtered out; finished in {S}s\n\n"),
              std::string::npos)
        << done.out;
  }
}

// freopen of stdout and stderr, dup2 onto descriptor 1: a test running on its
// own reads back what it printed while redirected, and is captured again once
// it put the descriptor back.
TEST(StandardStreams, ATestThatRedirectsReadsBackWhatItPrinted) {
  for (const char* threads : thread_counts) {
    for (const char* name :
         {"redirect::freopen_of_stdout_and_stderr", "redirect::dup2_onto_stdout_reads_back"}) {
      SCOPED_TRACE(std::string(threads) + " " + name);
      const Completed done = run_streams({threads, "--show-output", "--exact", name});
      EXPECT_EQ(done.status, 0) << done.out;
      EXPECT_EQ(done.err, "");
      EXPECT_EQ(section(done.out, name), "captured again\n");
    }
  }
}

// Beside it, another test's printing keeps to that test's own capture.
TEST(StandardStreams, ATestThatRedirectsBesideAPrintingOneReadsBackItsOwn) {
  const Completed done = run_streams({"--test-threads=4", "beside_redirect::"});
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_EQ(done.err, "");
}

// Wide and unsynchronised C++ streams are captured as std::cout is, in order
// with the C streams, in the pretty report and in the JSON stream.
TEST(StandardStreams, EveryCppStreamIsCapturedInOrder) {
  const std::string wide = "wcout 1\ncout 2\nwcerr 3\nprintf 4\nwclog 5\ncerr 6\n";
  const std::string unsynced = "cout 1\nprintf 2\nwcout 3\ncerr 4\ncout 5\n";
  for (const char* threads : thread_counts) {
    SCOPED_TRACE(threads);
    const Completed done = run_streams({threads, "--show-output", "wide::", "unsynced::"});
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(section(done.out, "wide::every_stream_in_order"), wide);
    EXPECT_EQ(section(done.out, "unsynced::streams_after_sync_with_stdio_false"), unsynced);

    const Completed json = vesk::e2e::run({"vesk-runner-streams",
                                           {threads, "--show-output", "-Z", "unstable-options",
                                            "--format", "json", "wide::", "unsynced::"},
                                           {{"VESK_TEST_EXPERIMENTAL", "1"}}});
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(vesk::e2e::parse_json_lines(json.out).size(), 6u) << json.out;
    const auto stdout_of = [&json](const std::string& name) {
      return vesk::e2e::jq_raw("select(.name == \"" + name + "\" and .event == \"ok\") | .stdout",
                               json.out);
    };
    EXPECT_EQ(stdout_of("wide::every_stream_in_order"), wide + "\n");
    EXPECT_EQ(stdout_of("unsynced::streams_after_sync_with_stdio_false"), unsynced + "\n");
  }
}

// fileno, setvbuf and isatty answer as anywhere. Where the descriptors are
// captured (one thread), they are no terminal; with capture off they are.
TEST(StandardStreams, StreamsStayTheCLibrarys) {
  const struct {
    std::vector<std::string> args;
    bool terminal;
    const char* line;
  } cases[] = {
      {{"--test-threads=4", "--show-output"}, false, "fileno 1 2, terminal 0, setvbuf 0\n"},
      {{"--test-threads=4", "--show-output"}, true, "fileno 1 2, terminal 1, setvbuf 0\r\n"},
      {{"--test-threads=1", "--show-output"}, true, "fileno 1 2, terminal 0, setvbuf 0\r\n"},
      {{"--test-threads=1", "--nocapture"}, true, "fileno 1 2, terminal 1, setvbuf 0\r\n"},
  };
  for (const auto& c : cases) {
    Invocation invocation("vesk-runner-streams", c.args);
    invocation.args.push_back("terminal::");
    if (c.terminal) invocation.stdout_mode = vesk::e2e::StdoutMode::terminal;
    const Completed done = vesk::e2e::run(invocation);
    EXPECT_EQ(done.status, 0);
    EXPECT_NE(done.out.find(c.line), std::string::npos) << c.args[0] << c.args[1] << "\n"
                                                        << done.out;
  }
}

// Everything written to descriptors 1 and 2 while an exclusive test runs is
// its output, a child process's included, and nothing of the tests before
// and after it.
TEST(StandardStreams, AnExclusiveTestCapturesItsDescriptors) {
  for (const char* threads : thread_counts) {
    SCOPED_TRACE(threads);
    const Completed done =
        run_streams({threads, "--show-output", "exclusive::", "wide::", "terminal::"});
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(section(done.out, "exclusive::child_process_and_raw_writes"),
              "printf 1\nwrite 2\nchild 3\nchild stderr 4\ncout 5\nwrite 6\n");
    EXPECT_EQ(section(done.out, "wide::every_stream_in_order"),
              "wcout 1\ncout 2\nwcerr 3\nprintf 4\nwclog 5\ncerr 6\n");
  }
}

// A test that left descriptors 1 and 2 elsewhere, closed or on /dev/null:
// the next test captured at the descriptors has them back.
TEST(StandardStreams, TheTestAfterOneThatTookTheDescriptorsCapturesThem) {
  const Completed done = run_streams({"--test-threads=1", "--show-output", "left_elsewhere::"});
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(section(done.out, "left_elsewhere::b_the_next_writes_to_them"),
            "write 1\nprintf 2\nwrite 3\n");
}

// Tests that share state pass one at a time, and beside others when each is
// exclusive.
TEST(StandardStreams, SharedStatePassesOneTestAtATime) {
  const struct {
    const char* threads;
    const char* suite;
  } cases[] = {{"--test-threads=1", "shared::"},
               {"--test-threads=1", "shared_exclusive::"},
               {"--test-threads=4", "shared_exclusive::"}};
  for (const auto& c : cases) {
    const Completed done = run_streams({c.threads, c.suite});
    EXPECT_EQ(done.status, 0) << c.threads << " " << c.suite << "\n" << done.out;
    EXPECT_NE(done.out.find("test result: ok. 4 passed;"), std::string::npos) << done.out;
  }
}

}  // namespace
