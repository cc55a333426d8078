// Maps a format value to its report format, so the run loop never switches on it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "test_runner/options/run_options.hpp"
#include "test_runner/report/formatter.hpp"
#include "test_runner/report/output.hpp"
#include "test_runner/report/terminal_colour.hpp"

namespace vesk::test_runner {

/// What a format needs to know besides the events.
struct FormatContext {
  OutputWriter* out = nullptr;
  Palette palette;  ///< colours nothing when colour is off
  bool show_output = false;
  bool one_thread = true;  ///< pretty writes "test NAME ... " before the test runs
  std::optional<TimingOptions> timing;
  /// When the run began by the wall clock, for a run carried on after a
  /// crash; a run without one begins when its run start is reported.
  std::optional<std::chrono::system_clock::time_point> run_began;
};

/// The format of a run.
std::unique_ptr<Formatter> make_run_formatter(FormatKind kind, FormatContext context);

struct CiSuiteIdentity;

/// The format of a report file: json as the json report writes it, junit as
/// the CI document named after `identity`.
std::unique_ptr<Formatter> make_report_file_formatter(FormatKind kind, FormatContext context,
                                                      const CiSuiteIdentity& identity);

/// The format of a listing: junit lists like pretty.
std::unique_ptr<Formatter> make_listing_formatter(FormatKind kind, OutputWriter& out);

}  // namespace vesk::test_runner
