// The end of the pretty and terse reports: the sections and the result line.
#pragma once

#include <string_view>
#include <vector>

#include "test_runner/outcome.hpp"
#include "test_runner/output.hpp"
#include "test_runner/terminal_colour.hpp"

namespace vesk::test_runner {

/// A section: "\n{title}:\n", the "---- NAME stdout ----" blocks of the tests
/// with output, "\n{title}:\n" again and "    NAME" per test in byte order.
void write_section(OutputWriter& out, std::string_view title,
                   const std::vector<TestWithOutput>& tests);

/// "\ntest result: ok. 1 passed; ...; finished in 0.02s\n\n", with "ok" or
/// "FAILED" coloured by `palette`.
void write_result_line(OutputWriter& out, const RunState& state, const Palette& palette);

}  // namespace vesk::test_runner
