// The pieces the pretty and terse reports share: the run header, the
// long-running notice, the end sections and the result line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "test_runner/model/outcome.hpp"
#include "test_runner/report/output.hpp"
#include "test_runner/report/terminal_colour.hpp"

namespace vesk::test_runner {

/// "\nrunning N tests[ (shuffle seed: S)]\n"
void write_run_header(OutputWriter& out, std::size_t test_count,
                      std::optional<std::uint64_t> shuffle_seed);

/// "test NAME has been running for over 60 seconds\n"
void write_long_running_notice(OutputWriter& out, const TestEntry& entry);

/// A section: "\n{title}:\n", the "---- NAME stdout ----" blocks of the tests
/// with output, "\n{title}:\n" again and "    NAME" per test in byte order.
void write_section(OutputWriter& out, std::string_view title,
                   const std::vector<TestWithOutput>& tests);

/// "\ntest result: ok. 1 passed; ...; finished in 0.02s\n\n", with "ok" or
/// "FAILED" coloured by `palette`.
void write_result_line(OutputWriter& out, const RunState& state, const Palette& palette);

}  // namespace vesk::test_runner
