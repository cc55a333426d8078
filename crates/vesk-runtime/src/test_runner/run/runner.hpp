// The runner's static entry: what a test executable's main calls.
#pragma once

#include <span>

#include "test_runner/model/test_entry.hpp"

namespace vesk::test_runner {

/// Reads the process arguments and environment, then prints help, lists the
/// tests, or runs them. Returns when help or a listing was printed or every
/// selected test passed; otherwise ends the process with status 101.
void test_main_static(std::span<const TestEntry> tests);

}  // namespace vesk::test_runner
