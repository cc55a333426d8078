// How often tests run: the retries a failed test gets and the runs each
// selected test has, from the environment.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace vesk::test_runner {

struct RerunCounts {
  /// More runs a failed test gets, each until one passes.
  std::size_t retries = 0;
  /// Runs of each selected test, all of them whatever their results.
  std::size_t repeat = 1;

  /// Whether any test may run more than once.
  bool active() const { return retries > 0 || repeat > 1; }
};

/// Reads the retry and repeat variables; a refusal is the message of the
/// one-line error that ends the run before any test.
std::variant<RerunCounts, std::string> parse_rerun_counts(const std::optional<std::string>& retries,
                                                          const std::optional<std::string>& repeat);

}  // namespace vesk::test_runner
