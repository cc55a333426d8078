// Assertions for test bodies: a failed one writes the runtime's failure report
// at the assertion and stops the test.
#pragma once

#include <concepts>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#if __has_include(<source_location>)
#include <source_location>
#endif

namespace vesk::detail {

/// A source position: file, line and column.
struct Where {
  const char* file;
  unsigned line;
  unsigned column;
};

// Expands to the position of the macro that uses it.
#if defined(__cpp_lib_source_location)
inline constexpr Where here(std::source_location at = std::source_location::current()) {
  return {at.file_name(), at.line(), at.column()};
}
#define VESK_DETAIL_HERE ::vesk::detail::here()
#else
#define VESK_DETAIL_HERE \
  (::vesk::detail::Where{__builtin_FILE(), __builtin_LINE(), __builtin_COLUMN()})
#endif

/// Writes the failure report "{standard}" (then "\n{message}" when a message
/// is given) at `where` and stops the test.
[[noreturn]] void fail_assertion(std::string_view standard, const Where& where,
                                 std::string_view message = {});

/// The report of a failed `left {op} right` comparison, with both values.
[[noreturn]] void fail_comparison(std::string_view op, const std::string& left,
                                  const std::string& right, const Where& where,
                                  std::string_view message = {});

/// `text` in double quotes, quotes, backslashes and control characters escaped.
std::string quoted_text(std::string_view text);

/// The shortest decimal that reads back as `value`.
std::string floating_text(double value);

/// "<value of type `T`>" for a value that cannot be printed.
std::string unprintable_text(const std::type_info& type);

template <typename T>
concept Streamable = requires(std::ostream& out, const T& value) {
  out << value;
};

template <typename T>
concept Character = std::same_as<T, char> || std::same_as<T, wchar_t> || std::same_as<T, char8_t> ||
    std::same_as<T, char16_t> || std::same_as<T, char32_t>;

// Integers that compare by value whatever their signedness.
template <typename T>
concept PlainInteger = std::integral<T> && !std::same_as<T, bool> && !Character<T>;

/// How an assertion shows a value: text quoted and escaped, so invisible
/// differences show; numbers exactly; anything else through operator<<, or
/// a placeholder naming its type.
template <typename T>
std::string value_text(const T& value) {
  if constexpr (std::is_pointer_v<T> && std::convertible_to<T, const char*>) {
    return value == nullptr ? std::string("nullptr") : quoted_text(value);
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    return quoted_text(std::string_view(value));
  } else if constexpr (std::same_as<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::floating_point<T>) {
    return floating_text(static_cast<double>(value));
  } else if constexpr (PlainInteger<T> && sizeof(T) == 1) {
    // signed and unsigned char hold small numbers far more often than letters
    return std::to_string(static_cast<int>(value));
  } else if constexpr (Streamable<T>) {
    std::ostringstream out;
    out << value;
    return std::move(out).str();
  } else {
    return unprintable_text(typeid(T));
  }
}

/// `left == right`; integers compare by value, so -1 never equals a large
/// unsigned number.
template <typename L, typename R>
bool values_equal(const L& left, const R& right) {
  if constexpr (PlainInteger<L> && PlainInteger<R>) {
    return std::cmp_equal(left, right);
  } else {
    return static_cast<bool>(left == right);
  }
}

template <typename L, typename R>
void assert_eq(const L& left, const R& right, const Where& where, std::string_view message = {}) {
  if (values_equal(left, right)) return;
  fail_comparison("==", value_text(left), value_text(right), where, message);
}

template <typename L, typename R>
void assert_ne(const L& left, const R& right, const Where& where, std::string_view message = {}) {
  if (!values_equal(left, right)) return;
  fail_comparison("!=", value_text(left), value_text(right), where, message);
}

}  // namespace vesk::detail

/// Fails with "assertion failed: {condition as written}" when `condition` is
/// false; an optional message text follows on a line of its own.
#define VESK_ASSERT(condition, ...)                                                \
  do {                                                                             \
    if (!static_cast<bool>(condition)) {                                           \
      ::vesk::detail::fail_assertion("assertion failed: " #condition,              \
                                     VESK_DETAIL_HERE __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                              \
  } while (false)

/// Fails with "assertion `left == right` failed" and both values unless
/// `left == right`; an optional message text follows the values.
#define VESK_ASSERT_EQ(left, right, ...) \
  ::vesk::detail::assert_eq((left), (right), VESK_DETAIL_HERE __VA_OPT__(, ) __VA_ARGS__)

/// Fails with "assertion `left != right` failed" and both values when
/// `left == right`; an optional message text follows the values.
#define VESK_ASSERT_NE(left, right, ...) \
  ::vesk::detail::assert_ne((left), (right), VESK_DETAIL_HERE __VA_OPT__(, ) __VA_ARGS__)
