// The run options: what the command line and the environment decided.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "test_runner/model/test_entry.hpp"

namespace vesk::test_runner {

enum class ColourChoice : std::uint8_t { auto_detect, always, never };
enum class FormatKind : std::uint8_t { pretty, terse, json, junit };
enum class IgnoredSelection : std::uint8_t { normal, include, only };

/// Warn and critical execution times of one test kind.
struct TimeThreshold {
  std::chrono::nanoseconds warn;
  std::chrono::nanoseconds critical;
};

/// Exists only while timing is on (`--report-time` or `--ensure-time`).
struct TimingOptions {
  TimeThreshold unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
  TimeThreshold integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  TimeThreshold documentation{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  bool enforce = false;  ///< `--ensure-time`

  /// The limits of a test kind; the unclassified kind's are fixed.
  TimeThreshold for_kind(TestKind kind) const {
    switch (kind) {
      case TestKind::unit:
        return unit;
      case TestKind::integration:
        return integration;
      case TestKind::documentation:
        return documentation;
      case TestKind::unclassified:
        break;
    }
    return {std::chrono::seconds(60), std::chrono::seconds(120)};
  }
};

struct RunOptions {
  bool list = false;
  std::vector<std::string> filters;
  bool exact = false;
  std::vector<std::string> skip;
  bool force_run_in_process = false;
  bool exclude_should_panic = false;
  IgnoredSelection ignored = IgnoredSelection::normal;
  bool run_tests = true;
  bool bench_mode = false;
  std::optional<std::string> logfile;
  bool capture_off = false;
  ColourChoice colour = ColourChoice::auto_detect;
  FormatKind format = FormatKind::pretty;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<std::size_t> test_threads;
  std::optional<TimingOptions> timing;
  bool fail_fast = false;
  bool show_output = false;
};

}  // namespace vesk::test_runner
