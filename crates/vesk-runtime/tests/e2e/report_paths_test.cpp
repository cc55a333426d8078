// Where the report and marker files go: a path that names a FIFO or a device
// is written in place and stays what it is, a FIFO nobody reads holds the run
// up only until a stop signal, and relative paths keep to the directory the
// run started in, whatever directory a test moves to, crashes included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "external_tools.hpp"
#include "process.hpp"
#include "runner_stderr.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::read_file;
using vesk::e2e::run;
using vesk::e2e::TempDir;

std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The file type at `path` itself, links not followed.
mode_t type_at(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// What is waiting in the FIFO opened at `fd`, read without blocking.
std::string drain(int fd) {
  std::string text;
  char block[4096];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) {
    text.append(block, static_cast<std::size_t>(got));
  }
  return text;
}

// The program started from `directory`, as a CI job started there would be.
Completed run_in(const std::string& directory, Invocation invocation) {
  std::vector<std::string> args = {"-c", "cd \"$1\" && shift && exec \"$@\"", "sh", directory,
                                   vesk::e2e::bin_path(invocation.program)};
  args.insert(args.end(), invocation.args.begin(), invocation.args.end());
  invocation.args = std::move(args);
  invocation.program = "/bin/sh";
  return run(invocation);
}

// The reports reach the FIFO's reader whole, directly and through a link;
// the marker files named there leave it alone (the reader is open during
// the run, so nothing waits for one).
TEST(ReportPaths, AFifoAtAReportOrMarkerPathGetsTheReportAndStays) {
  struct Case {
    std::string variable, value;
    bool junit;
  };
  for (const Case& each :
       {Case{"XML_OUTPUT_FILE", "fifo", true}, Case{"VESK_TEST_REPORT", "json:link", false}}) {
    SCOPED_TRACE(each.value);
    const TempDir directory;
    ASSERT_EQ(::mkfifo((directory / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("fifo", (directory / "link").c_str()), 0);
    const int reader = ::open((directory / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const Completed done = run_in(directory.path(), {"vesk-gemm-e2e",
                                                     {},
                                                     {{each.variable, each.value},
                                                      {"TEST_PREMATURE_EXIT_FILE", "link"},
                                                      {"TEST_TOTAL_SHARDS", "1"},
                                                      {"TEST_SHARD_INDEX", "0"},
                                                      {"TEST_SHARD_STATUS_FILE", "fifo"}}});
    const std::string document = drain(reader);
    ::close(reader);
    EXPECT_EQ(done.status, 0) << done.err;
    if (each.junit) {
      EXPECT_TRUE(document.starts_with("<?xml ")) << document;
      EXPECT_TRUE(document.ends_with("</testsuites>\n")) << document;
      vesk::e2e::expect_valid_junit(document);
    } else {
      EXPECT_EQ(vesk::e2e::parse_json_lines(document).size(), 4U) << document;
    }
    EXPECT_EQ(type_at(directory / "fifo"), S_IFIFO);
    EXPECT_EQ(type_at(directory / "link"), S_IFLNK);
    EXPECT_EQ(entries(directory.path()), (std::vector<std::string>{"fifo", "link"}));
  }
}

// A device node made here (the null device's numbers), never the system's:
// every file the run writes may name it, and it stays that device.
TEST(ReportPaths, ADeviceAtEveryPathStaysThatDevice) {
  const TempDir directory;
  const std::string device = directory / "null";
  if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  }
  const Completed done = run({"vesk-gemm-e2e",
                              {"--logfile", device},
                              {{"XML_OUTPUT_FILE", device},
                               {"VESK_TEST_REPORT", "json:" + device},
                               {"TEST_PREMATURE_EXIT_FILE", device},
                               {"TEST_TOTAL_SHARDS", "1"},
                               {"TEST_SHARD_INDEX", "0"},
                               {"TEST_SHARD_STATUS_FILE", device}}});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.err, vesk::e2e::logfile_warning);
  struct stat info {};
  ASSERT_EQ(::lstat(device.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(info.st_rdev, ::makedev(1, 3));
  EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"null"});
}

// A run that ended waits for the FIFO's reader as a shell redirection would,
// but a stop signal ends it there, by that signal.
TEST(ReportPaths, AFifoNobodyReadsHoldsTheRunOnlyUntilAStopSignal) {
  const TempDir directory;
  Invocation invocation("/bin/sh");
  const std::string script =
      "mkfifo \"$2/fifo\"\n"
      "XML_OUTPUT_FILE=\"$2/fifo\" TEST_PREMATURE_EXIT_FILE=\"$2/premature\" \"$1\" "
      ">\"$2/out\" &\n"
      "pid=$!\n"
      "tries=0\n"
      "until grep -q 'test result:' \"$2/out\" || [ $tries -ge 2000 ]; do\n"
      "  sleep 0.01; tries=$((tries + 1))\n"
      "done\n"
      "kill -TERM $pid\n"
      "wait $pid\n"
      "echo \"status $?\"\n";
  invocation.args = {"-c", script, "sh", vesk::e2e::bin_path("vesk-gemm-e2e"), directory.path()};
  const Completed done = run(invocation);
  EXPECT_EQ(done.out, "status 143\n") << done.err;
  EXPECT_EQ(type_at(directory / "fifo"), S_IFIFO);
  // The run did not finish: its premature-exit file stays.
  EXPECT_EQ(type_at(directory / "premature"), S_IFREG);
}

// A directory with the fixture's data file and the directory its tests move to.
std::string prepared(const TempDir& directory) {
  std::filesystem::create_directory(directory / "elsewhere");
  std::ofstream(directory / "testdata.txt") << "data\n";
  return directory.path();
}

TEST(ReportPaths, ReportsLandWhereTheRunStartedWhateverDirectoryATestMovesTo) {
  for (const char* threads : {"--test-threads=1", "--test-threads=4"}) {
    SCOPED_TRACE(threads);
    const TempDir directory;
    const Completed done =
        run_in(prepared(directory), {"vesk-runner-directories",
                                     {threads, "moves::", "plain::"},
                                     {{"XML_OUTPUT_FILE", "report.xml"},
                                      {"VESK_TEST_REPORT", "json:report.json"},
                                      {"TEST_PREMATURE_EXIT_FILE", "premature"}}});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(entries(directory.path()),
              (std::vector<std::string>{"elsewhere", "report.json", "report.xml", "testdata.txt"}));
    EXPECT_TRUE(entries(directory / "elsewhere").empty());
    EXPECT_TRUE(read_file(directory / "report.xml").find(" tests=\"4\" ") != std::string::npos);
    EXPECT_EQ(vesk::e2e::parse_json_lines(read_file(directory / "report.json")).size(), 10U);
  }
}

// After each crash (the first starts the program again, the second forks the
// next part of the run) the run goes on where it started: the next test
// finds its data by a relative path, and the files land there. A log that
// is a FIFO, read all along, gets each line once.
TEST(ReportPaths, ARunThatGoesOnAfterACrashStartsWhereTheRunStarted) {
  for (const std::string log : {"log", "fifo"}) {
    SCOPED_TRACE(log);
    const TempDir directory;
    int reader = -1;
    if (log == "fifo") {
      ASSERT_EQ(::mkfifo((directory / log).c_str(), 0600), 0);
      reader = ::open((directory / log).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
    }
    const Completed done = run_in(
        prepared(directory),
        {"vesk-runner-directories",
         {"--test-threads=1", "then_crash::", "--logfile", log},
         vesk::e2e::fatal_signals_to_the_program(
             {{"XML_OUTPUT_FILE", "report.xml"}, {"TEST_PREMATURE_EXIT_FILE", "premature"}})});
    const std::string lines = reader >= 0 ? drain(reader) : read_file(directory / log);
    if (reader >= 0) ::close(reader);
    EXPECT_EQ(done.status, 101) << done.err;
    EXPECT_EQ(lines,
              "failed: test died with signal SIGSEGV (Segmentation fault) "
              "then_crash::a_moves_and_crashes\n"
              "ok then_crash::b_reads_testdata\n"
              "failed: test died with signal SIGSEGV (Segmentation fault) "
              "then_crash::c_moves_and_crashes_again\n"
              "ok then_crash::d_reads_testdata_again\n");
    EXPECT_TRUE(read_file(directory / "report.xml").find(" failures=\"2\" tests=\"4\" ") !=
                std::string::npos);
    EXPECT_EQ(entries(directory.path()),
              (std::vector<std::string>{"elsewhere", log, "report.xml", "testdata.txt"}));
    EXPECT_TRUE(entries(directory / "elsewhere").empty());
  }
}

}  // namespace
