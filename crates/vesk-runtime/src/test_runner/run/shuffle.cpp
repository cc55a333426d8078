// Putting the selected tests in an order that depends only on the seed and their names.
#include "test_runner/run/shuffle.hpp"

#include <chrono>
#include <string_view>
#include <utility>

namespace vesk::test_runner {
namespace {

constexpr std::uint64_t fnv_offset_basis = 0xcbf29ce484222325;
constexpr std::uint64_t fnv_prime = 0x100000001b3;

class Fnv1a {
 public:
  void add_byte(std::uint8_t byte) { hash_ = (hash_ ^ byte) * fnv_prime; }
  // Fixed little-endian bytes, so the hash does not depend on the host.
  void add_u64(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) add_byte(static_cast<std::uint8_t>(value >> shift));
  }
  void add_bytes(std::string_view bytes) {
    for (const char c : bytes) add_byte(static_cast<std::uint8_t>(c));
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = fnv_offset_basis;
};

// Lengths go in before each name so that ["ab", "c"] and ["a", "bc"] differ.
std::uint64_t names_hash(const std::vector<TestEntry>& tests) {
  Fnv1a hash;
  hash.add_u64(tests.size());
  for (const TestEntry& test : tests) {
    hash.add_u64(test.name.size());
    hash.add_bytes(test.name);
  }
  return hash.value();
}

constexpr std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

constexpr std::uint64_t hash_pair(std::uint64_t state, std::uint64_t names) {
  return mix(mix(state + 0x9e3779b97f4a7c15) ^ names);
}

}  // namespace

void shuffle_tests(std::vector<TestEntry>& tests, std::uint64_t seed) {
  const std::uint64_t names = names_hash(tests);
  std::uint64_t state = seed;
  const std::size_t count = tests.size();
  for (std::size_t i = 0; i < count; ++i) {
    state = hash_pair(state, names);
    const std::size_t j = i + static_cast<std::size_t>(state % (count - i));
    std::swap(tests[i], tests[j]);
  }
}

std::uint64_t seed_from_clock() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return static_cast<std::uint64_t>(nanos);
}

}  // namespace vesk::test_runner
