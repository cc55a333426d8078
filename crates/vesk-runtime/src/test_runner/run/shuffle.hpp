// Putting the selected tests in an order that depends only on the seed and their names.
#pragma once

#include <cstdint>
#include <vector>

#include "test_runner/model/test_entry.hpp"

namespace vesk::test_runner {

/// Reorders `tests` for `seed`. The order depends only on the seed and on the
/// list of names, so a seed printed by one run reproduces its order on any
/// machine and build:
///
///  - names_hash: FNV-1a 64 (offset basis 0xcbf29ce484222325, prime
///    0x100000001b3) over the number of names as 8 little-endian bytes, then,
///    for each name in the current order, its length in bytes as 8
///    little-endian bytes followed by its bytes.
///  - mix(z): z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
///    z = (z ^ (z >> 27)) * 0x94d049bb133111eb; z ^ (z >> 31) (all modulo 2^64).
///  - a draw sets state = mix(mix(state + 0x9e3779b97f4a7c15) ^ names_hash) and
///    returns it; the state starts at `seed`.
///  - for i from 0 to count - 1: swap tests[i] with tests[i + draw % (count - i)].
void shuffle_tests(std::vector<TestEntry>& tests, std::uint64_t seed);

/// A fresh seed: nanoseconds since 1970-01-01 00:00:00 UTC, low 64 bits.
std::uint64_t seed_from_clock();

}  // namespace vesk::test_runner
