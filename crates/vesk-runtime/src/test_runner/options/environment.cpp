// Reads the runner's environment variables once.
#include "test_runner/options/environment.hpp"

#include <cstdlib>

namespace vesk::test_runner {
namespace {

// Copies the process environment into an `Environment`, one lookup for each variable. An unset
// variable becomes `nullopt`, while one set to nothing becomes an empty string, so later code can
// tell them apart. The value is copied because the storage `getenv` returns may change when the
// environment is modified.
std::optional<std::string> read(std::string_view name) {
  // The names are literals with a terminator right after them.
  if (const char* value = std::getenv(name.data())) return std::string(value);
  return std::nullopt;
}

}  // namespace

Environment Environment::from_process() {
  Environment environment;
  environment.test_threads = read(variable::test_threads);
  environment.nocapture = read(variable::nocapture);
  environment.experimental = read(variable::experimental);
  environment.shuffle = read(variable::shuffle);
  environment.shuffle_seed = read(variable::shuffle_seed);
  environment.min_stack = read(variable::min_stack);
  environment.time_unit = read(variable::time_unit);
  environment.time_integration = read(variable::time_integration);
  environment.time_doctest = read(variable::time_doctest);
  environment.term = read(variable::term);
  environment.total_shards = read(variable::total_shards);
  environment.shard_index = read(variable::shard_index);
  environment.shard_status_file = read(variable::shard_status_file);
  environment.report = read(variable::report);
  environment.xml_output_file = read(variable::xml_output_file);
  environment.premature_exit_file = read(variable::premature_exit_file);
  environment.test_crash = read(variable::test_crash);
  environment.test_filter = read(variable::test_filter);
  environment.test_timeout = read(variable::test_timeout);
  environment.bazel_test_timeout = read(variable::bazel_test_timeout);
  environment.list_tags_file = read(variable::list_tags_file);
  environment.test_retries = read(variable::test_retries);
  environment.test_repeat = read(variable::test_repeat);
  return environment;
}

}  // namespace vesk::test_runner
