// What a CI engine asks of a run through the environment: a shard, report
// files, and the marker files it watches. All of it is absent in an
// ordinary run.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "test_runner/options/environment.hpp"
#include "test_runner/options/report_request.hpp"
#include "test_runner/options/rerun_counts.hpp"
#include "test_runner/options/shard.hpp"

namespace vesk::test_runner {

struct CiSettings {
  std::optional<Shard> shard;
  std::optional<std::string> shard_status_file;  ///< touched only while sharding
  std::vector<ReportRequest> reports;
  std::optional<std::string> premature_exit_file;
  /// The hard time limit of every test that sets none of its own.
  std::optional<std::chrono::nanoseconds> test_timeout;
  /// Bazel's limit for the whole run: its tests are ended before it passes.
  std::optional<std::chrono::nanoseconds> run_timeout;
  /// Retries of failed tests and repeated runs.
  RerunCounts reruns;
};

/// Reads and checks the variables; a refusal is the message of the one-line
/// error that ends the run before any test.
std::variant<CiSettings, std::string> read_ci_settings(const Environment& environment);

}  // namespace vesk::test_runner
