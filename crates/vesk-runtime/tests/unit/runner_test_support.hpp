// Helpers shared by the runner's unit tests: environments, argument lists, caught failures.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/failures/panic.hpp"
#include "rt/output/capture.hpp"
#include "test_runner/options/command_line.hpp"
#include "test_runner/options/environment.hpp"

namespace vesk::test_runner::cli_tests {

/// An environment holding exactly the named variables.
inline Environment environment_with(
    std::initializer_list<std::pair<std::string_view, std::string>> values) {
  Environment environment;
  for (const auto& [name, value] : values) {
    if (name == "VESK_TEST_THREADS") {
      environment.test_threads = value;
    } else if (name == "VESK_TEST_NOCAPTURE") {
      environment.nocapture = value;
    } else if (name == "VESK_TEST_EXPERIMENTAL") {
      environment.experimental = value;
    } else if (name == "VESK_TEST_SHUFFLE") {
      environment.shuffle = value;
    } else if (name == "VESK_TEST_SHUFFLE_SEED") {
      environment.shuffle_seed = value;
    } else if (name == "VESK_TEST_TIME_UNIT") {
      environment.time_unit = value;
    } else if (name == "VESK_TEST_TIME_INTEGRATION") {
      environment.time_integration = value;
    } else if (name == "VESK_TEST_TIME_DOCTEST") {
      environment.time_doctest = value;
    } else if (name == "TESTBRIDGE_TEST_ONLY") {
      environment.test_filter = value;
    } else {
      ADD_FAILURE() << "no such variable: " << name;
    }
  }
  return environment;
}

/// Parses `args` as given after the program name "vesk-gemm-e2e".
inline ParsedCommandLine parse(const std::vector<std::string>& args,
                               const Environment& environment) {
  std::vector<std::string> all{"vesk-gemm-e2e"};
  all.insert(all.end(), args.begin(), args.end());
  return parse_command_line(all, environment);
}

/// The arguments, each in brackets, for failure traces.
inline std::string describe(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text.append(" [").append(arg).append("]");
  return text;
}

/// Runs `body` with a capture buffer installed, so the failure report it may
/// write stays out of the test log, and returns the failure's message.
inline std::optional<std::string> panic_message(const std::function<void()>& body) {
  rt::CaptureHandle previous = rt::set_thread_capture(std::make_shared<rt::CaptureBuffer>());
  std::optional<rt::PanicPayload> payload = rt::catch_unwind(body);
  rt::set_thread_capture(std::move(previous));
  if (!payload) return std::nullopt;
  return payload->message.value_or("<not text>");
}

}  // namespace vesk::test_runner::cli_tests
