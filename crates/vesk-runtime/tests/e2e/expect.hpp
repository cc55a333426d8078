// Masks for the parts of runner output that vary between runs.
#pragma once

#include <cstddef>
#include <regex>
#include <string>

namespace vesk::e2e {

/// Replaces the run's duration ("finished in 0.03s") with "finished in {S}s".
inline std::string mask_duration(const std::string& text) {
  static const std::regex duration("finished in [0-9]+\\.[0-9]{2}s");
  return std::regex_replace(text, duration, "finished in {S}s");
}

/// Replaces thread ids in failure reports ("' (12345) panicked") with "{tid}".
inline std::string mask_thread_ids(const std::string& text) {
  static const std::regex tid("' \\([0-9]+\\) panicked at ");
  return std::regex_replace(text, tid, "' ({tid}) panicked at ");
}

/// Both masks.
inline std::string masked(const std::string& text) {
  return mask_thread_ids(mask_duration(text));
}

/// How often `part` stands in `text`, overlapping places counted.
inline std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace vesk::e2e
