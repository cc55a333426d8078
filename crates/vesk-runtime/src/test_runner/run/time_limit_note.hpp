// What a test that did not finish in time gets at the end of its output.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vesk::test_runner {

/// "note: test did not finish within {seconds} s", then `backtrace` (where
/// its thread stood; empty when unknown), each ending with a line feed.
std::string time_limit_note(std::chrono::nanoseconds limit, std::string_view backtrace);

/// Seconds as the shortest decimal that holds the nanoseconds: "2", "0.5".
std::string seconds_text(std::chrono::nanoseconds time);

}  // namespace vesk::test_runner
