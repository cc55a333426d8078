// Assertions that fail with the runtime's failure report.
#pragma once

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>
#include "rt/source_location.hpp"

#include "rt/failures/panic.hpp"

namespace vesk::rt {

/// Fails with "assertion `left == right` failed" and both values when they differ.
template <std::unsigned_integral T>
void assert_eq(T left, T right, SourceLocation location = SourceLocation::current()) {
  if (left == right) return;
  char left_digits[24];
  char right_digits[24];
  const auto left_end = std::to_chars(left_digits, left_digits + sizeof left_digits, left).ptr;
  const auto right_end = std::to_chars(right_digits, right_digits + sizeof right_digits, right).ptr;
  std::string message = "assertion `left == right` failed\n  left: ";
  message.append(left_digits, left_end).append("\n right: ").append(right_digits, right_end);
  panic(message, location);
}

/// Fails with "assertion failed: {condition_text}" when `condition` is false.
inline void assert_that(bool condition, std::string_view condition_text,
                        SourceLocation location = SourceLocation::current()) {
  if (condition) return;
  std::string message = "assertion failed: ";
  message.append(condition_text);
  panic(message, location);
}

}  // namespace vesk::rt
