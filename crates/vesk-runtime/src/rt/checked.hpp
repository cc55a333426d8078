// Checked unsigned 16-bit arithmetic: an overflow or a zero divisor is a failure
// located at the operation, never a wrapped or saturated value.
#pragma once

#include <cstdint>
#include "rt/source_location.hpp"

#include "rt/failures/panic.hpp"

namespace vesk::rt {

// Each function returns the exact result or calls panic with the given location. Products and sums
// are formed in 32 bits, which two 16-bit operands cannot overflow, and compared with 65535 before
// narrowing: 255 * 257 gives 65535 and passes, 256 * 256 gives 65536 and fails.
inline std::uint16_t checked_mul(std::uint16_t a, std::uint16_t b,
                                 SourceLocation location = SourceLocation::current()) {
  const std::uint32_t product = std::uint32_t{a} * b;
  if (product > UINT16_MAX) panic("attempt to multiply with overflow", location);
  return static_cast<std::uint16_t>(product);
}

inline std::uint16_t checked_add(std::uint16_t a, std::uint16_t b,
                                 SourceLocation location = SourceLocation::current()) {
  // The largest possible sum is 131070, so the comparison sees the true value.
  const std::uint32_t sum = std::uint32_t{a} + b;
  if (sum > UINT16_MAX) panic("attempt to add with overflow", location);
  return static_cast<std::uint16_t>(sum);
}

inline std::uint16_t checked_div(std::uint16_t a, std::uint16_t b,
                                 SourceLocation location = SourceLocation::current()) {
  // Tested before dividing, since integer division by zero is undefined. The quotient never
  // exceeds a, so it needs no range check.
  if (b == 0) panic("attempt to divide by zero", location);
  return static_cast<std::uint16_t>(a / b);
}

inline std::uint16_t checked_rem(std::uint16_t a, std::uint16_t b,
                                 SourceLocation location = SourceLocation::current()) {
  if (b == 0) panic("attempt to calculate the remainder with a divisor of zero", location);
  return static_cast<std::uint16_t>(a % b);
}

}  // namespace vesk::rt
