// Tables the runner refuses before anything runs.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "test_runner/model/test_entry.hpp"

namespace vesk::test_runner {

/// Why `table` cannot be run, if it cannot: an entry without a body, or
/// one whose tags are not written as `[tag]` groups.
std::optional<std::string> check_table(std::span<const TestEntry> table);

/// Why the registered tests, sorted by name, cannot be run: also an empty
/// name or two tests of the same name.
std::optional<std::string> check_registered_table(std::span<const TestEntry> sorted);

/// Why this program cannot run its declared tests, if it cannot: it links
/// GoogleTest, whose failures inside vesk tests would pass unseen, without
/// vesk::gtest_interop, which makes them fail their tests.
std::optional<std::string> check_linked_frameworks();

/// With a problem, writes "error: {problem}" on standard error and ends the
/// process with status 101; without one, returns.
void refuse_if_unrunnable(const std::optional<std::string>& problem);

}  // namespace vesk::test_runner
