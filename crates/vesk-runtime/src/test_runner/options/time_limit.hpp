// A hard time limit for tests, from the variable that sets one for every test.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>

namespace vesk::test_runner {

/// Reads a limit in seconds: a positive decimal number, fractions allowed
/// ("2", "0.5", "90.25"). Absent, it answers no limit; a value that is not
/// such a number answers the message of the error that stops the run.
std::variant<std::optional<std::chrono::nanoseconds>, std::string> parse_time_limit(
    const std::optional<std::string>& seconds);

}  // namespace vesk::test_runner
