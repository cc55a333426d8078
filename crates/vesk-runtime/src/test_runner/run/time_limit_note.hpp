// What a test that did not finish in time gets at the end of its output, and
// where the threads of a test ended from outside stood.
#pragma once

#include <pthread.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::test_runner {

/// "note: test did not finish within {seconds} s", then `backtrace` (where
/// its thread stood; empty when unknown), each ending with a line feed.
std::string time_limit_note(std::chrono::nanoseconds limit, std::string_view backtrace);

/// The backtraces of test `position`'s own thread and of the threads it
/// started that still run (see rt::snapshot_backtrace).
std::string where_threads_stand(std::size_t position, pthread_t own);

/// Seconds as the shortest decimal that holds the nanoseconds: "2", "0.5".
std::string seconds_text(std::chrono::nanoseconds time);

}  // namespace vesk::test_runner
