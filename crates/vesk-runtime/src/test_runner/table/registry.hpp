// The tests registered with VESK_TEST, gathered before main into one table.
#pragma once

#include <vector>

#include "test_runner/model/test_entry.hpp"

namespace vesk::test_runner {

/// The registered tests as a table in byte order of their names (tests of
/// the same name in the order they were registered). The entries refer to
/// texts the registry keeps for the life of the process.
std::vector<TestEntry> registered_table();

}  // namespace vesk::test_runner
