// The junit document written to a report file for a CI server: the junit
// report's structure with what CI servers read besides it — every selected
// test as a testcase (ignored ones skipped), measured times, failure
// messages, and a suite named after the executable with its start time and
// host, so reports of several executables or shards stay apart when merged.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "test_runner/report/formats/format_factory.hpp"

namespace vesk::test_runner {

/// Who and where: the suite's name and host.
struct CiSuiteIdentity {
  std::string name;  ///< the executable's file name
  std::string hostname;

  /// This process: the file name of the running executable and the
  /// machine's host name.
  static CiSuiteIdentity of_this_process();
};

/// "YYYY-MM-DDTHH:MM:SSZ" for a time since 1970-01-01 00:00:00 UTC.
std::string utc_timestamp(std::chrono::system_clock::time_point time);

/// Keeps every result and writes the document, on one line, at the run end.
class CiJunitFormatter final : public Formatter {
 public:
  CiJunitFormatter(const FormatContext& context, CiSuiteIdentity identity);

  /// Takes the start time the suite carries.
  void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  /// Keeps the result for the document.
  void test_result(const CompletedTest& result, const RunState& state) override;
  /// Writes the whole document. Failures outside any test are one more
  /// failed testcase, which the suite's counts include.
  bool run_end(const RunState& state) override;
  bool shows_failures_outside_tests() const override { return true; }

 private:
  void append_testcase(std::string& document, const CompletedTest& test) const;

  OutputWriter& out_;
  bool show_output_;
  CiSuiteIdentity identity_;
  std::optional<std::chrono::system_clock::time_point> run_began_;
  std::string timestamp_;
  std::vector<CompletedTest> finished_;
};

}  // namespace vesk::test_runner
