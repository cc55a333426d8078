// Sleeping on a 32-bit word until another thread changes it: the one blocking
// primitive of the hand-offs between the runner and its test threads, which
// enter the kernel only when a thread really has to sleep or be woken.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vesk::rt {

/// Sleeps while `word` holds `expected`, until woken or until `deadline`
/// (steady clock; `time_point::max()` waits without limit). May return early
/// or spuriously: callers check the word again.
void futex_wait(
    const std::atomic<std::uint32_t>& word, std::uint32_t expected,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

/// Wakes one thread sleeping on `word`.
void futex_wake_one(std::atomic<std::uint32_t>& word);

}  // namespace vesk::rt
