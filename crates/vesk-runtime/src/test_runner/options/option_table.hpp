// The runner's options: one table drives parsing, the repeat check and the help rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vesk::test_runner {

/// One value per option, in table order (the order of the help).
enum class OptionId : std::uint8_t {
  include_ignored,
  ignored,
  force_run_in_process,
  exclude_should_panic,
  test,
  bench,
  list,
  fail_fast,
  help,
  logfile,
  no_capture,
  test_threads,
  skip,
  quiet,
  exact,
  color,
  format,
  show_output,
  unstable,
  report_time,
  ensure_time,
  shuffle,
  shuffle_seed,
  nocapture,
};

inline constexpr std::size_t option_count = 24;

/// Describes one option of the command line.
struct OptionSpec {
  OptionId id;
  std::string_view long_name;   ///< without the dashes; empty when there is none
  char short_name;              ///< '\0' when there is none
  std::string_view value_hint;  ///< empty for an option that takes no value
  std::string_view help;        ///< help lines, separated by '\n'
  bool experimental;            ///< refused unless experimental options are on
  bool repeatable;              ///< may be given more than once
  bool hidden;                  ///< accepted but not shown in the help

  /// Whether the option needs a value.
  constexpr bool takes_value() const { return !value_hint.empty(); }
  /// The name the repeat check shows: the long name, else the short one.
  constexpr std::string_view display_name() const {
    return long_name.empty() ? std::string_view(&short_name, 1) : long_name;
  }
};

/// Every option, in help order, hidden ones last.
std::span<const OptionSpec, option_count> option_table();

/// The option with this id.
const OptionSpec& option_spec(OptionId id);

/// The option whose long name is exactly `name`, or null.
const OptionSpec* find_long_option(std::string_view name);

/// The option whose short name is exactly `name` (one character), or null.
const OptionSpec* find_short_option(std::string_view name);

}  // namespace vesk::test_runner
