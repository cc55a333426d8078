// Checking the CI variables together, before anything runs.
#include "test_runner/options/ci_settings.hpp"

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
  return settings;
}

}  // namespace vesk::test_runner
