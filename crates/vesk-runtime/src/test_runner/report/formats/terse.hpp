// The compact report: one character per passing or ignored test, a line per
// failure, and the end of the default report.
#pragma once

#include <cstddef>
#include <memory>

#include "test_runner/report/formats/format_factory.hpp"

namespace vesk::test_runner {

/// Writes as results arrive; every piece is handed to the writer at once.
class TerseFormatter final : public Formatter {
 public:
  explicit TerseFormatter(const FormatContext& context);

  /// "NAME: test" or "NAME: benchmark", and nothing before or after.
  void listed_test(const TestEntry& entry, ListingType type) override;
  /// Keeps the total for the progress counter and writes the default header.
  void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  /// The default notice line, where the output stands; counters unchanged.
  void long_running(const TestEntry& entry) override;
  /// "." or "i", or the failure line "NAME --- FAILED".
  void test_result(const CompletedTest& result, const RunState& state) override;
  /// Successes (with --show-output), failures (whenever any test failed), the
  /// result line and the note of a single ignored test.
  bool run_end(const RunState& state) override;

 private:
  void write_result_char(std::string_view text, Colour colour);
  void write_progress();

  OutputWriter& out_;
  Palette palette_;
  bool show_output_;
  std::size_t total_ = 0;
  std::size_t results_written_ = 0;
  std::size_t column_ = 0;
};

/// The terse format of a run.
std::unique_ptr<Formatter> make_terse_formatter(const FormatContext& context);

/// The terse listing.
std::unique_ptr<Formatter> make_terse_listing(OutputWriter& out);

}  // namespace vesk::test_runner
