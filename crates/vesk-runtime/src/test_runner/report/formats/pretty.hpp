// The default report: a line per test, the end sections and the result line.
#pragma once

#include <memory>

#include "test_runner/report/formats/format_factory.hpp"

namespace vesk::test_runner {

std::unique_ptr<Formatter> make_pretty_formatter(const FormatContext& context);

/// The default listing: "NAME: test" lines and the count line.
std::unique_ptr<Formatter> make_pretty_listing(OutputWriter& out);

}  // namespace vesk::test_runner
