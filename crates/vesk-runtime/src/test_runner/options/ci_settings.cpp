// Checking the CI variables together, before anything runs.
#include "test_runner/options/ci_settings.hpp"

#include "test_runner/options/time_limit.hpp"

namespace vesk::test_runner {

std::variant<CiSettings, std::string> read_ci_settings(const Environment& environment) {
  CiSettings settings;
  auto shard = parse_shard(environment.total_shards, environment.shard_index);
  if (auto* error = std::get_if<ShardError>(&shard)) return std::move(error->message);
  settings.shard = std::get<std::optional<Shard>>(shard);
  if (settings.shard) settings.shard_status_file = environment.shard_status_file;

  auto reports = report_requests(environment);
  if (auto* error = std::get_if<std::string>(&reports)) return std::move(*error);
  settings.reports = std::move(std::get<std::vector<ReportRequest>>(reports));

  if (environment.premature_exit_file && !environment.premature_exit_file->empty()) {
    settings.premature_exit_file = environment.premature_exit_file;
  }
  auto timeout = parse_time_limit(environment.test_timeout);
  if (auto* error = std::get_if<std::string>(&timeout)) return std::move(*error);
  settings.test_timeout = std::get<std::optional<std::chrono::nanoseconds>>(timeout);
  // Bazel's own value is its business: one that is not a number sets no deadline.
  auto run_timeout = parse_time_limit(environment.bazel_test_timeout);
  if (auto* limit = std::get_if<std::optional<std::chrono::nanoseconds>>(&run_timeout)) {
    settings.run_timeout = *limit;
  }
  auto reruns = parse_rerun_counts(environment.test_retries, environment.test_repeat);
  if (auto* error = std::get_if<std::string>(&reruns)) return std::move(*error);
  settings.reruns = std::get<RerunCounts>(reruns);
  return settings;
}

}  // namespace vesk::test_runner
