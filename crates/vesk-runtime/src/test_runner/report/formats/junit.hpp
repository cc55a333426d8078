// The junit report: the XML declaration at the run start and the whole
// document, on one line, at the run end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "test_runner/report/formats/format_factory.hpp"

namespace vesk::test_runner {

/// The testcase attributes a test is reported under.
struct JunitNames {
  std::string class_name;  ///< the "classname" attribute
  std::string name;        ///< the "name" attribute
};

/// Class name and name by test kind: unit tests split at the last "::" of a
/// left-to-right split ("main" without one), documentation tests at " - ",
/// integration tests under "integration", unclassified ones under "unknown".
JunitNames junit_names(const TestEntry& entry);

/// Keeps every result and writes the document when the run ends.
class JunitFormatter final : public Formatter {
 public:
  explicit JunitFormatter(const FormatContext& context);

  /// Writes the XML declaration.
  void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  /// Keeps the result for the document.
  void test_result(const CompletedTest& result, const RunState& state) override;
  /// Writes the document with a testcase per kept result, then forgets them.
  /// Failures outside any test are one more failed testcase, which the
  /// suite's counts include.
  bool run_end(const RunState& state) override;
  bool shows_failures_outside_tests() const override { return true; }

 private:
  void append_testcase(std::string& document, const CompletedTest& test) const;

  OutputWriter& out_;
  bool show_output_;
  std::vector<CompletedTest> finished_;
};

/// The junit format of a run; its listing is the default one.
std::unique_ptr<Formatter> make_junit_formatter(const FormatContext& context);

}  // namespace vesk::test_runner
