// Where a macro stands in the source: its file, line and column, taken where
// the macro is used, for failure reports and test declarations.
#pragma once

#if __has_include(<source_location>)
#include <source_location>
#endif

namespace vesk::detail {

/// A source position: file, line and column (0 where the compiler cannot
/// tell columns: GCC before C++20). `at_call_end` when the compiler gives a
/// position inside a macro as that of the call's closing parenthesis (clang):
/// the runtime then finds the call's start in the source when it reports it.
struct Where {
  const char* file;
  unsigned line;
  unsigned column;
  bool at_call_end;
};

#if defined(__clang__)
#define VESK_DETAIL_AT_CALL_END true
#else
#define VESK_DETAIL_AT_CALL_END false
#endif

// Expands to the position of the macro that uses it.
#if defined(__cpp_lib_source_location)
inline constexpr Where here(std::source_location at = std::source_location::current()) {
  return {at.file_name(), at.line(), at.column(), VESK_DETAIL_AT_CALL_END};
}
#define VESK_DETAIL_HERE ::vesk::detail::here()
#elif defined(__clang__)
#define VESK_DETAIL_HERE \
  (::vesk::detail::Where{__builtin_FILE(), __builtin_LINE(), __builtin_COLUMN(), true})
#else
#define VESK_DETAIL_HERE (::vesk::detail::Where{__builtin_FILE(), __builtin_LINE(), 0, false})
#endif

}  // namespace vesk::detail
