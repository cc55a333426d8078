// Working out how many tests run at once.
#pragma once

#include <cstddef>

#include "test_runner/options/environment.hpp"
#include "test_runner/options/run_options.hpp"

namespace vesk::test_runner {

/// `--test-threads` if given; else the thread-count variable, a positive
/// decimal number (anything else stops with a failure report); else the
/// processors available to the process; else 1.
std::size_t resolve_thread_count(const RunOptions& options, const Environment& environment);

/// The processors this process may run on, or 0 when that cannot be told.
std::size_t available_processors();

}  // namespace vesk::test_runner
