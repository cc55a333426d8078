// Failures that belonged to no test, as the documents of a run show them: one
// failed test of a name of its own, holding every such failure's report.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_runner/model/outcome.hpp"

namespace vesk::test_runner {

struct OutsideFailure {
  std::string message;
  std::string report;
};

struct OutsideFailures {
  std::vector<OutsideFailure> kept;
  std::size_t left_out = 0;  ///< further ones, counted only
};

/// The name the documents give the failures outside any test.
inline constexpr std::string_view outside_failures_name = "<outside any test>";

/// The failed result that stands for the failures outside any test: failed
/// with the first one's message, its output every report in order; nullopt
/// when there were none.
std::optional<CompletedTest> outside_failures_result(const OutsideFailures& failures);

}  // namespace vesk::test_runner
