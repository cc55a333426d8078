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
  ~LogFile();

  /// "{result text} {name}[ <S.SSSs>]"
  void write_result(const CompletedTest& result);
  /// "test {name}" or "benchmark {name}"
  void write_listed(const TestEntry& entry, ListingType type);

  bool failed() const { return writer_.failed(); }
  int error() const { return writer_.error(); }

 private:
  explicit LogFile(int fd) : fd_(fd), sink_(fd), writer_(sink_) {}

  int fd_;
  FdSink sink_;
  OutputWriter writer_;
};

/// The log line of a result, with its line end.
std::string log_line(const CompletedTest& result);

}  // namespace vesk::test_runner
