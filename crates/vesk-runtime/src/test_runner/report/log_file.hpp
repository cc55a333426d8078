// The `--logfile` file: a line per result or listed entry.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "test_runner/model/outcome.hpp"
#include "test_runner/report/formatter.hpp"
#include "test_runner/report/output.hpp"

namespace vesk::test_runner {

class LogFile {
 public:
  /// Creates the file, or empties it; returns the errno on failure.
  static std::variant<std::unique_ptr<LogFile>, int> create(const std::string& path);
  /// Opens the file of a run that a crash restarted, to append to it. The
  /// restarted run writes its lines again from the first: the bytes the file
  /// already holds are skipped, so no line is lost or doubled. A FIFO or a
  /// device holds no such count: see `counts_earlier_lines`.
  static std::variant<std::unique_ptr<LogFile>, int> reopen(const std::string& path);

  /// Whether the lines of the run's earlier part may be written again, the
  /// file skipping what it holds; false for a reopened FIFO or device, to
  /// which the replayed results must not be given.
  bool counts_earlier_lines() const { return counts_earlier_lines_; }
  ~LogFile();

  /// "{result text} {name}[ <S.SSSs>]"
  void write_result(const CompletedTest& result);
  /// "test {name}" or "benchmark {name}"
  void write_listed(const TestEntry& entry, ListingType type);

  bool failed() const { return writer_.failed(); }
  int error() const { return writer_.error(); }

 private:
  LogFile(int fd, std::size_t already_written, bool counts_earlier_lines)
      : fd_(fd),
        already_written_(already_written),
        counts_earlier_lines_(counts_earlier_lines),
        sink_(fd),
        writer_(sink_) {}
  void write_line(std::string_view line);

  int fd_;
  std::size_t already_written_;  ///< bytes still to skip
  bool counts_earlier_lines_;
  FdSink sink_;
  OutputWriter writer_;
};

/// The log line of a result, with its line end.
std::string log_line(const CompletedTest& result);

}  // namespace vesk::test_runner
