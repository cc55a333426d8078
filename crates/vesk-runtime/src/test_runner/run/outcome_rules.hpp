// Deciding a test's outcome from how its body ended.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rt/failures/panic.hpp"
#include "test_runner/model/outcome.hpp"
#include "test_runner/model/test_entry.hpp"
#include "test_runner/serial/quoted.hpp"

namespace vesk::test_runner {

/// The outcome of a body that stopped with `failure` (a failure report or a
/// returned failure text), or returned normally when `failure` is empty.
Outcome decide_outcome(const TestEntry& entry, const std::optional<rt::PanicPayload>& failure);

}  // namespace vesk::test_runner
