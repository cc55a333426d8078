// The shapes of what the runner writes on standard error before or instead of a run.
#pragma once

#include <regex>
#include <string>
#include <string_view>

namespace vesk::e2e {

/// Written when `--logfile` is accepted; it has no line end of its own.
inline constexpr std::string_view logfile_warning = "warning: `--logfile` is deprecated";

/// The hint that closes the first failure report of a process.
inline constexpr std::string_view backtrace_hint =
    "note: run with `VESK_BACKTRACE=1` environment variable to display a backtrace\n";

/// Replaces the thread id and the source location of every failure report
/// heading with "{tid}" and "{location}": where the runner stops is its own
/// business, what it says is not.
inline std::string mask_report_heading(const std::string& text) {
  static const std::regex heading("' \\([0-9]+\\) panicked at [^\n]*:[0-9]+:[0-9]+:\n");
  return std::regex_replace(text, heading, "' ({tid}) panicked at {location}:\n");
}

/// The failure report of the first failure on the main thread, as masked by
/// `mask_report_heading`.
inline std::string main_thread_report(std::string_view message) {
  std::string report = "\nthread 'main' ({tid}) panicked at {location}:\n";
  report.append(message).append("\n").append(backtrace_hint);
  return report;
}

/// Whether `text` is exactly one failure report of the main thread, with any
/// message. The message is not matched by a regular expression: a long one
/// would exhaust the matcher's recursion.
inline bool is_main_thread_report(const std::string& text) {
  static const std::regex heading(
      "\nthread 'main' \\([0-9]+\\) panicked at [^\n]*:[0-9]+:[0-9]+:\n");
  const std::size_t heading_end = text.find('\n', 1);
  if (heading_end == std::string::npos) return false;
  const std::string first_line = text.substr(0, heading_end + 1);
  return std::regex_match(first_line, heading) &&
         text.size() > first_line.size() + backtrace_hint.size() &&
         text.ends_with(std::string("\n").append(backtrace_hint));
}

/// Whether `text` is exactly one line "error: {message}" with its line end.
inline bool is_error_line(const std::string& text) {
  return text.starts_with("error: ") && text.ends_with('\n') && text.find('\n') == text.size() - 1;
}

}  // namespace vesk::e2e
