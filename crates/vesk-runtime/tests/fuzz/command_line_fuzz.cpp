// libFuzzer target for the command-line parser: arbitrary arguments and variables.
//
// Input layout: the first byte picks which variables are set (one bit each),
// the rest is split at NUL bytes into the arguments, program name first. A
// failure report (a bad variable or an argument that is not UTF-8) is an
// accepted outcome; anything else that escapes, or a result that breaks the
// invariants below, is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rt/failures/panic.hpp"
#include "rt/output/capture.hpp"
#include "test_runner/options/command_line.hpp"
#include "test_runner/options/environment.hpp"

namespace {

using vesk::test_runner::CommandLineError;
using vesk::test_runner::Environment;
using vesk::test_runner::FormatKind;
using vesk::test_runner::ParsedCommandLine;
using vesk::test_runner::RunOptions;
using vesk::test_runner::ShowHelp;

Environment environment_from(std::uint8_t bits) {
  Environment environment;
  if (bits & 0x01) environment.experimental = "1";
  if (bits & 0x02) environment.nocapture = "1";
  if (bits & 0x04) environment.shuffle = "1";
  if (bits & 0x08) environment.shuffle_seed = "12345";
  if (bits & 0x10) environment.shuffle_seed = "not a number";
  if (bits & 0x20) environment.time_unit = "500,2000";
  if (bits & 0x40) environment.time_integration = "2000,500";
  if (bits & 0x80) environment.time_doctest = "\xFF";
  return environment;
}

std::vector<std::string> arguments_from(std::string_view bytes) {
  std::vector<std::string> args;
  while (true) {
    const std::size_t end = bytes.find('\0');
    args.emplace_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return args;
}

void check(bool holds) {
  if (!holds) __builtin_trap();
}

void check_result(const ParsedCommandLine& parsed, const Environment& environment) {
  if (const auto* options = std::get_if<RunOptions>(&parsed)) {
    check(!options->test_threads || *options->test_threads > 0);
    check(!options->shuffle_seed || options->shuffle);
    const bool experimental_possible = environment.experimental.has_value();
    if (!experimental_possible) {
      check(options->format != FormatKind::json && options->format != FormatKind::junit);
      check(!options->fail_fast && !options->timing && !options->shuffle);
    }
    if (options->timing) {
      check(options->timing->unit.warn <= options->timing->unit.critical);
      check(options->timing->integration.warn <= options->timing->integration.critical);
      check(options->timing->documentation.warn <= options->timing->documentation.critical);
    }
  } else if (const auto* help = std::get_if<ShowHelp>(&parsed)) {
    check(help->text.starts_with("Usage: ") && help->text.ends_with("\n"));
  } else {
    check(!std::get<CommandLineError>(parsed).message.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Environment environment = environment_from(data[0]);
  const std::vector<std::string> args =
      arguments_from(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

  // Reports of accepted failures go into a buffer instead of flooding stderr.
  vesk::rt::CaptureHandle previous =
      vesk::rt::set_thread_capture(std::make_shared<vesk::rt::CaptureBuffer>());
  (void)vesk::rt::catch_unwind(
      [&] { check_result(vesk::test_runner::parse_command_line(args, environment), environment); });
  vesk::rt::set_thread_capture(std::move(previous));
  return 0;
}
