// The report files of a run and their formats, fed the same events as the
// console report.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "test_runner/options/report_request.hpp"
#include "test_runner/report/fan_out_formatter.hpp"
#include "test_runner/report/formats/format_factory.hpp"
#include "test_runner/report/report_file.hpp"

namespace vesk::test_runner {

class ReportFiles {
 public:
  /// Creates every requested file with its format, which sees the run as
  /// `console` describes it, without colour. Answers 0, or the errno of the
  /// first file that cannot be created, after discarding the others.
  /// `continued`: the run was restarted by a crash (see ReportFile::create).
  int open(const std::vector<ReportRequest>& requests, const FormatContext& console,
           bool continued = false);

  /// The path of the file `open` could not create.
  const std::string& failed_path() const { return failed_path_; }

  /// What the run reports to: `console` alone when there is no report file,
  /// else every format, the console first.
  Formatter* beside(Formatter* console);

  /// The report files' formats alone; null when there is no report file.
  Formatter* files_only();

  /// Puts every complete report in place. Answers 0 or the first errno; a file
  /// not put in place is removed. `stop_waiting`: see ReportFile::commit.
  int commit_all(ReportFile::StopWaiting stop_waiting = nullptr);

  /// Removes every unfinished report.
  void discard_all();

 private:
  std::vector<std::unique_ptr<ReportFile>> files_;
  std::vector<std::unique_ptr<Formatter>> formats_;
  std::unique_ptr<FanOutFormatter> fan_out_;
  std::unique_ptr<FanOutFormatter> files_only_;
  std::string failed_path_;
};

}  // namespace vesk::test_runner
