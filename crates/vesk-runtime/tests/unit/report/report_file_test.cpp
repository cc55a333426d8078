// The report file's way into place: through a symbolic link to its target,
// without a temporary name beside the path, and with what runs that died
// left behind cleared away.
#include "test_runner/report/report_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vesk::test_runner {
namespace {

namespace fs = std::filesystem;

class ReportFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vesk-report-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string file(const std::string& name) const { return (directory_ / name).string(); }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  static std::string read_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  /// Creates the report at `path`, writes `text` into it and commits it.
  static void write_report(const std::string& path, const std::string& text) {
    auto created = ReportFile::create(path);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ReportFile>>(created))
        << path << ": errno " << std::get<int>(created);
    ReportFile& report = *std::get<std::unique_ptr<ReportFile>>(created);
    report.out().write(text);
    EXPECT_EQ(report.commit(), 0);
  }

  fs::path directory_;
};

TEST_F(ReportFileTest, ALinkAtThePathStaysAndItsTargetGetsTheReport) {
  struct Case {
    std::string link_target;  ///< as the link holds it
    std::string target;       ///< where that leads, relative to the directory
    bool stale_target;        ///< whether an old report is there already
  };
  const std::vector<Case> cases = {
      {"artifacts/report.xml", "artifacts/report.xml", true},
      {"artifacts/report.xml", "artifacts/report.xml", false},
      {file("artifacts/absolute.xml"), "artifacts/absolute.xml", true},
      // A link to a link: the last one's target is meant.
      {"via.xml", "artifacts/report.xml", true},
  };
  for (const Case& c : cases) {
    fs::create_directory(file("artifacts"));
    fs::create_symlink("artifacts/report.xml", file("via.xml"));
    fs::create_symlink(c.link_target, file("link.xml"));
    if (c.stale_target) write_text(file(c.target), "yesterday's report");

    write_report(file("link.xml"), "today's report");
    EXPECT_TRUE(fs::is_symlink(file("link.xml"))) << c.link_target;
    EXPECT_EQ(fs::read_symlink(file("link.xml")), c.link_target);
    EXPECT_EQ(read_text(file(c.target)), "today's report") << c.link_target;
    EXPECT_EQ(entries(), (std::vector<std::string>{"artifacts", "link.xml", "via.xml"}));
    fs::remove_all(file("artifacts"));
    fs::remove(file("via.xml"));
    fs::remove(file("link.xml"));
  }
}

// While the report is written no name appears beside it, so nothing is left
// over when the run dies; a name as long as the file system allows is fine.
TEST_F(ReportFileTest, TheReportHasNoNameUntilItIsInPlace) {
  for (const std::string& name : {std::string("report.xml"), std::string(NAME_MAX, 'r')}) {
    write_text(file(name), "yesterday's report");
    auto created = ReportFile::create(file(name));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ReportFile>>(created))
        << name.size() << " bytes: errno " << std::get<int>(created);
    ReportFile& report = *std::get<std::unique_ptr<ReportFile>>(created);
    report.out().write("today's report");
    // The old report is gone at once; the new one is not there yet.
    EXPECT_EQ(entries(), std::vector<std::string>{}) << name.size() << " bytes";
    EXPECT_EQ(report.commit(), 0);
    EXPECT_EQ(entries(), std::vector<std::string>{name});
    EXPECT_EQ(read_text(file(name)), "today's report");
    fs::remove(file(name));
  }
}

// A FIFO at the path is written in place, and only once the report is
// complete: a run that goes on after a crash writes no document twice.
TEST_F(ReportFileTest, AFifoGetsTheWholeReportAtCommitAndStays) {
  ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
  const int reader = ::open(file("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto read_waiting = [reader] {
    char text[64] = {};
    const ssize_t got = ::read(reader, text, sizeof text);
    return std::string(text, got > 0 ? static_cast<std::size_t>(got) : 0);
  };
  auto created = ReportFile::create(file("fifo"));
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ReportFile>>(created));
  ReportFile& report = *std::get<std::unique_ptr<ReportFile>>(created);
  report.out().write("today's report");
  report.out().flush();
  EXPECT_EQ(read_waiting(), "");
  EXPECT_EQ(report.commit(), 0);
  EXPECT_EQ(read_waiting(), "today's report");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(file("fifo")));
  EXPECT_EQ(entries(), std::vector<std::string>{"fifo"});
}

// Once a stop is asked for, a FIFO nobody reads is not waited for.
TEST_F(ReportFileTest, AFifoNobodyReadsFailsAtOnceWhenTheRunStops) {
  ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
  auto created = ReportFile::create(file("fifo"));
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ReportFile>>(created));
  ReportFile& report = *std::get<std::unique_ptr<ReportFile>>(created);
  report.out().write("today's report");
  EXPECT_EQ(report.commit(+[] { return true; }), ENXIO);
  EXPECT_TRUE(fs::is_fifo(file("fifo")));
}

// A report given up (the run failed) lets the FIFO's reader see its end,
// as it would when a redirected program ends.
TEST_F(ReportFileTest, ADiscardedReportEndsTheFifosReader) {
  ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
  const int reader = ::open(file("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto hung_up = [reader] {
    pollfd state{reader, POLLIN, 0};
    return ::poll(&state, 1, 0) == 1 && (state.revents & POLLHUP) != 0;
  };
  auto created = ReportFile::create(file("fifo"));
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ReportFile>>(created));
  std::get<std::unique_ptr<ReportFile>>(created)->out().write("half a report");
  EXPECT_FALSE(hung_up());
  std::get<std::unique_ptr<ReportFile>>(created)->discard();
  EXPECT_TRUE(hung_up());
  ::close(reader);
}

// The id of a process that has ended.
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST_F(ReportFileTest, TemporaryFilesOfEndedRunsAreRemoved) {
  const std::string dead = std::to_string(ended_process());
  const std::string alive = std::to_string(::getppid());
  const std::vector<std::string> left_over = {"r.xml.tmp." + dead, "r.xml.tmp." + dead + ".3"};
  const std::vector<std::string> kept = {
      "other.xml.tmp." + dead,  // another report's
      "r.xml.tmp." + alive,     // a run still going
      "r.xml.tmp.0",           "r.xml.tmp." + dead + "x", "r.xml.tmp.",
      "r.xml.tmp.-" + dead,    "r.xml." + dead,
  };
  for (const std::string& name : left_over) write_text(file(name), "half a report");
  for (const std::string& name : kept) write_text(file(name), "half a report");

  write_report(file("r.xml"), "today's report");
  std::vector<std::string> expected = kept;
  expected.push_back("r.xml");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(), expected);
}

}  // namespace
}  // namespace vesk::test_runner
