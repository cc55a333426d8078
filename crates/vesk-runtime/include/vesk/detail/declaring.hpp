// What the macros that declare fixtures, parameterised, typed and free-text
// tests share. Part of <vesk/test.hpp>, which includes it after the
// declarations it builds on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Besides the helpers of <vesk/assert.hpp> (VESK_DETAIL_CAT, VESK_DETAIL_FIRST,
// VESK_DETAIL_SECOND):

// `(a, b)` without its parentheses.
#define VESK_DETAIL_UNPAREN(...) __VA_ARGS__

// 1 when `x` is written in parentheses, else 0.
#define VESK_DETAIL_IS_PARENTHESISED(x) \
  VESK_DETAIL_IS_PARENTHESISED_(VESK_DETAIL_PAREN_PROBE x, 0, ~)
#define VESK_DETAIL_IS_PARENTHESISED_(...) VESK_DETAIL_SECOND(__VA_ARGS__)
#define VESK_DETAIL_PAREN_PROBE(...) ~, 1

namespace vesk::detail {

/// The declaration of the test `full_name`, written with a macro at `where`:
/// its own name starts `offset` characters after the macro's name and is
/// `length` characters long, on the same line. Where the compiler cannot
/// tell columns, they stay 0.
inline TestDeclaration declaration_at(std::string_view full_name, const Where& where,
                                      std::size_t offset, std::size_t length,
                                      std::optional<std::string> (*body)() = nullptr) {
  TestDeclaration declaration;
  declaration.body = body;
  declaration.name = full_name;
  declaration.source_file = where.file;
  declaration.start_line = where.line;
  declaration.end_line = where.line;
  // A compiler that cannot tell the column gives 0: the columns stay unknown.
  if (where.column != 0) {
    declaration.start_column = static_cast<std::uint32_t>(where.column + offset);
    declaration.end_column = static_cast<std::uint32_t>(where.column + offset + length);
    if (where.at_call_end) declaration.call_end_column = where.column;
  }
  return declaration;
}

/// Where the name stands, counted from the macro's name, in `prefix(first, name`
/// written with the usual spacing (`first` is a suite or a fixture).
constexpr std::size_t name_offset(std::string_view prefix, std::string_view first) {
  return prefix.size() + 1 + first.size() + 2;
}

}  // namespace vesk::detail
