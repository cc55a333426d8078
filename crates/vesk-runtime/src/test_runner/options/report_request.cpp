// Reads the report files a CI engine asks for from the environment.
#include "test_runner/options/report_request.hpp"

namespace vesk::test_runner {

// Gathers up to two requests, the VESK_TEST_REPORT one first; a malformed value there returns its
// message before the XML path is looked at.
std::variant<std::vector<ReportRequest>, std::string> report_requests(
    const Environment& environment) {
  std::vector<ReportRequest> requests;
  if (environment.report) {
    const std::string& value = *environment.report;
    const std::size_t colon = value.find(':');
    // Only the first colon splits, so "json:a:b" gives the path "a:b"; without a colon the whole
    // text becomes the kind.
    const std::string_view kind = std::string_view(value).substr(0, colon);
    const bool known = kind == "junit" || kind == "json";
    if (colon == std::string::npos || !known || colon + 1 == value.size()) {
      return std::string(variable::report) + " must be junit:PATH or json:PATH (was " + value + ")";
    }
    requests.push_back(
        {kind == "junit" ? FormatKind::junit : FormatKind::json, value.substr(colon + 1)});
  }
  // An empty path counts as unset here, whereas an empty report value is refused.
  if (environment.xml_output_file && !environment.xml_output_file->empty()) {
    requests.push_back({FormatKind::junit, *environment.xml_output_file});
  }
  return requests;
}

}  // namespace vesk::test_runner
