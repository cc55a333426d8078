// libFuzzer target for the environment variables the runner reads at start.
//
// Input layout: split at NUL bytes, each piece is one variable's value in the
// order of `variables` below; a piece that begins with 0x01 leaves its
// variable unset. The variables are set in the process's environment and read
// back as a run reads them, then go through the command line, the CI settings
// and the thread count. A refusal (an error message, or the failure report of
// a bad thread count) is an accepted outcome; anything else that escapes, or
// a result that breaks the invariants below, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rt/failures/backtrace.hpp"
#include "rt/failures/panic.hpp"
#include "rt/output/capture.hpp"
#include "test_runner/options/ci_settings.hpp"
#include "test_runner/options/command_line.hpp"
#include "test_runner/options/environment.hpp"
#include "test_runner/options/thread_count.hpp"

namespace {

namespace variable = vesk::test_runner::variable;

constexpr std::string_view variables[] = {
    variable::test_threads,
    variable::nocapture,
    variable::experimental,
    variable::shuffle,
    variable::shuffle_seed,
    variable::min_stack,
    variable::time_unit,
    variable::time_integration,
    variable::time_doctest,
    variable::total_shards,
    variable::shard_index,
    variable::shard_status_file,
    variable::report,
    variable::xml_output_file,
    variable::premature_exit_file,
    variable::test_crash,
    variable::test_filter,
    variable::test_timeout,
    variable::bazel_test_timeout,
    "VESK_BACKTRACE",
};

void check(bool holds) {
  if (!holds) __builtin_trap();
}

void set_variables(std::string_view bytes) {
  for (const std::string_view name : variables) {
    const std::string key(name);
    const std::size_t end = bytes.find('\0');
    const std::string_view value = bytes.substr(0, end);
    if (value.empty() || value.front() != '\x01') {
      ::setenv(key.c_str(), std::string(value).c_str(), 1);
    } else {
      ::unsetenv(key.c_str());
    }
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
}

void check_ci_settings(const vesk::test_runner::CiSettings& ci) {
  if (ci.shard) check(ci.shard->total > 0 && ci.shard->index < ci.shard->total);
  for (const auto& report : ci.reports) check(!report.path.empty());
  if (ci.test_timeout) check(ci.test_timeout->count() > 0);
  if (ci.run_timeout) check(ci.run_timeout->count() > 0);
}

void read_as_a_run_does() {
  using namespace vesk::test_runner;
  const Environment environment = Environment::from_process();
  (void)vesk::rt::backtrace_style_from_environment();
  const ParsedCommandLine parsed =
      parse_command_line(std::vector<std::string>{"program"}, environment);
  if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
    check(!error->message.empty());
    return;
  }
  const auto ci = read_ci_settings(environment);
  if (const auto* error = std::get_if<std::string>(&ci)) {
    check(!error->empty());
  } else {
    check_ci_settings(std::get<CiSettings>(ci));
  }
  if (const auto* options = std::get_if<RunOptions>(&parsed)) {
    check(resolve_thread_count(*options, environment) > 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  set_variables(std::string_view(reinterpret_cast<const char*>(data), size));
  // Reports of accepted failures go into a buffer instead of flooding stderr.
  vesk::rt::CaptureHandle previous =
      vesk::rt::set_thread_capture(std::make_shared<vesk::rt::CaptureBuffer>());
  (void)vesk::rt::catch_unwind(read_as_a_run_does);
  vesk::rt::set_thread_capture(std::move(previous));
  return 0;
}
