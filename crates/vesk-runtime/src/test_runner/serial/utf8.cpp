// UTF-8 decoding by the well-formed byte sequences of Unicode's table 3-7.
#include "test_runner/serial/utf8.hpp"

#include <cstdint>

namespace vesk::test_runner {
namespace {

// Validates and repairs UTF-8 through one shared step that measures the sequence at a position.
// The validator stops at the first sequence measured as 0, while the lossy decoder writes this
// replacement, skips the invalid prefix and goes on. That prefix is at least one byte long, so the
// decoder always advances.
constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `at`, or 0 with `invalid_length`
// set to the length of the maximal invalid prefix to replace.
std::size_t valid_sequence_length(std::string_view bytes, std::size_t at,
                                  std::size_t& invalid_length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  invalid_length = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The lead byte can narrow the range of the second byte only; later bytes take the full 0x80 to
  // 0xBF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 with a second byte below A0 would be overlong; ED with one above 9F would be a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return 0;
    const std::uint8_t next = byte(at + i);
    const std::uint8_t lo = i == 1 ? low : 0x80;
    const std::uint8_t hi = i == 1 ? high : 0xBF;
    if (next < lo || next > hi) return 0;
    // Counts the bytes that fitted so far: E2 82 41 reports 2, so one replacement covers E2 82 and
    // 41 is read afresh as "A".
    invalid_length = i + 1;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  std::size_t invalid_length = 0;
  while (at < bytes.size()) {
    const std::size_t length = valid_sequence_length(bytes, at, invalid_length);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() + 8);
  std::size_t at = 0;
  std::size_t invalid_length = 0;
  while (at < bytes.size()) {
    const std::size_t length = valid_sequence_length(bytes, at, invalid_length);
    if (length == 0) {
      text.append(replacement);
      at += invalid_length;
    } else {
      text.append(bytes.substr(at, length));
      at += length;
    }
  }
  return text;
}

}  // namespace vesk::test_runner
