// The log file: written only by the main thread, one line per write.
#include "test_runner/report/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "test_runner/report/timing.hpp"

namespace vesk::test_runner {
namespace {

// Turns each result or listed entry into one line and hands it to the descriptor through the
// writer. A file from create starts empty, while one from reopen starts with a count of the bytes
// it already holds, and write_line takes that many off the front of the replayed results. The skip
// goes by length alone, so the replay must produce the same bytes in the same order.
std::string result_text(const CompletedTest& result) {
  switch (result.outcome.kind) {
    case OutcomeKind::passed:
      return "ok";
    case OutcomeKind::failed:
      return "failed";
    case OutcomeKind::failed_with_message:
      return "failed: " + result.outcome.message;
    case OutcomeKind::ignored:
      if (result.entry.ignore_message)
        return "ignored: " + std::string(*result.entry.ignore_message);
      return "ignored";
    case OutcomeKind::bench:
      return result.outcome.message;
    case OutcomeKind::time_failed:
      return "failed (time limit exceeded)";
  }
  return {};
}

}  // namespace

std::string log_line(const CompletedTest& result) {
  std::string line = result_text(result);
  line.append(" ").append(result.entry.name);
  if (result.exec_time) line.append(time_suffix(*result.exec_time));
  line.append("\n");
  return line;
}

std::variant<std::unique_ptr<LogFile>, int> LogFile::create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  return std::unique_ptr<LogFile>(new LogFile(fd, 0, true));
}

std::variant<std::unique_ptr<LogFile>, int> LogFile::reopen(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  if (!S_ISREG(info.st_mode)) return std::unique_ptr<LogFile>(new LogFile(fd, 0, false));
  return std::unique_ptr<LogFile>(new LogFile(fd, static_cast<std::size_t>(info.st_size), true));
}

LogFile::~LogFile() {
  ::close(fd_);
}

void LogFile::write_result(const CompletedTest& result) {
  write_line(log_line(result));
}

void LogFile::write_line(std::string_view line) {
  // With 30 bytes in the file and replayed lines of 20 bytes, the first line is dropped whole and
  // leaves 10 to skip; the second loses its first 10 bytes and the other 10 are appended, which
  // completes a line the crash cut short.
  if (already_written_ > 0) {
    const std::size_t skipped = std::min(already_written_, line.size());
    already_written_ -= skipped;
    line.remove_prefix(skipped);
  }
  // A line skipped whole is empty by now, and the writer ignores empty pieces.
  writer_.write(line);
}

void LogFile::write_listed(const TestEntry& entry, ListingType type) {
  std::string line = type == ListingType::test ? "test " : "benchmark ";
  line.append(entry.name).append("\n");
  writer_.write(line);
}

}  // namespace vesk::test_runner
