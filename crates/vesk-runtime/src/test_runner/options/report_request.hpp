// Report files asked for through the environment, for CI:
// VESK_TEST_REPORT=junit:PATH or json:PATH, or XML_OUTPUT_FILE=PATH (junit).
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "test_runner/options/environment.hpp"
#include "test_runner/options/run_options.hpp"

namespace vesk::test_runner {

struct ReportRequest {
  FormatKind format;  ///< json or junit
  std::string path;
};

/// The report files the environment asks for, or the message refusing a
/// malformed VESK_TEST_REPORT.
std::variant<std::vector<ReportRequest>, std::string> report_requests(
    const Environment& environment);

}  // namespace vesk::test_runner
