// How assertions compare two values. The comparison forms (_EQ, _LT, ...):
// integers by value whatever their signedness, floating point without ==, a
// char pointer against a text literal or char array by their contents, two
// char pointers by address, anything else through its own operator. The
// condition forms (VESK_CHECK(a == b)) mean what C++ means by them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include <vesk/detail/value_text.hpp>

namespace vesk::detail {

/// Compares two texts that end at their first zero (or at `capacity`); a
/// null pointer comes before every text. Answers <0, 0 or >0.
int compare_c_strings(const char* left, std::size_t left_capacity, const char* right,
                      std::size_t right_capacity);

enum class Op : unsigned char { eq, ne, lt, le, gt, ge };

// No switch statements here: a consumer's -Wswitch-default (g++) wants a
// default case that clang's -Wcovered-switch-default forbids.
constexpr std::string_view op_text(Op op) {
  if (op == Op::eq) return "==";
  if (op == Op::ne) return "!=";
  if (op == Op::lt) return "<";
  if (op == Op::le) return "<=";
  if (op == Op::gt) return ">";
  return ">=";
}

/// `value` in a condition, for types whose bool conversion is explicit too.
template <typename T>
constexpr bool truth(const T& value) {
  if (value) return true;
  return false;
}

// `op` from the answers to "equal?" and "less?".
template <Op op>
constexpr bool from_order(bool equal, bool less) {
  if constexpr (op == Op::eq) {
    return equal;
  } else if constexpr (op == Op::ne) {
    return !equal;
  } else if constexpr (op == Op::lt) {
    return less;
  } else if constexpr (op == Op::le) {
    return less || equal;
  } else if constexpr (op == Op::gt) {
    return !less && !equal;
  } else {
    return !less;
  }
}

// As C++ evaluates `left {op} right` where the test wrote it: a mixed-sign
// or floating-point comparison warns there, if anywhere, not here.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wfloat-equal"
#endif

/// `left {op} right` through the operands' own operators.
template <Op op, typename L, typename R>
constexpr bool as_written(const L& left, const R& right) {
  if constexpr (op == Op::eq) {
    return truth(left == right);
  } else if constexpr (op == Op::ne) {
    return truth(left != right);
  } else if constexpr (op == Op::lt) {
    return truth(left < right);
  } else if constexpr (op == Op::le) {
    return truth(left <= right);
  } else if constexpr (op == Op::gt) {
    return truth(left > right);
  } else {
    return truth(left >= right);
  }
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Integers compare by value, so -1 never equals a large unsigned number.
template <Op op, typename L, typename R>
constexpr bool integers_hold(L left, R right) {
  if constexpr (std::is_signed_v<L> && std::is_signed_v<R>) {
    const auto a = convert<long long>(left);
    const auto b = convert<long long>(right);
    return from_order<op>(a == b, a < b);
  } else if constexpr (!std::is_signed_v<L> && !std::is_signed_v<R>) {
    const auto a = convert<unsigned long long>(left);
    const auto b = convert<unsigned long long>(right);
    return from_order<op>(a == b, a < b);
  } else if constexpr (std::is_signed_v<L>) {
    if (left < 0) return from_order<op>(false, true);
    return integers_hold<op>(convert<unsigned long long>(left), right);
  } else {
    if (right < 0) return from_order<op>(false, false);
    return integers_hold<op>(left, convert<unsigned long long>(right));
  }
}

// Operands of the same arithmetic type; floating-point equality is written
// without ==, which warns under -Wfloat-equal, and still fails for NaN.
template <Op op, typename T>
constexpr bool arithmetic_holds(T a, T b) {
  constexpr bool floating = std::is_floating_point_v<T>;
  if constexpr (floating && op == Op::eq) {
    return a <= b && a >= b;
  } else if constexpr (floating && op == Op::ne) {
    return !(a <= b && a >= b);
  } else {
    return as_written<op>(a, b);
  }
}

/// Whether `left` and `right` are compared by their texts: char pointers or
/// arrays, one of them at least an array (a text literal).
template <typename L, typename R>
inline constexpr bool compared_as_texts = is_c_string<L>&& is_c_string<R> &&
                                          (std::is_array_v<L> || std::is_array_v<R>);

/// An integer against a pointer: g++'s NULL is an integer, and
/// `VESK_CHECK_EQ(NULL, p)` asks whether `p` is null.
template <typename L, typename R>
inline constexpr bool integer_and_pointer = (std::is_integral_v<L> && std::is_pointer_v<R>) ||
                                            (std::is_pointer_v<L> && std::is_integral_v<R>);

template <Op op, typename L, typename R>
constexpr bool integer_and_pointer_hold(const L& left, const R& right) {
  static_assert(op == Op::eq || op == Op::ne, "an integer and a pointer only compare for equality");
  bool equal = false;
  if constexpr (std::is_integral_v<L>) {
    equal = left == 0 && right == nullptr;
  } else {
    equal = right == 0 && left == nullptr;
  }
  return from_order<op>(equal, false);
}

/// Whether `left {op} right` holds: integers by value, texts by their
/// contents, anything else through its own operator.
template <Op op, typename L, typename R>
constexpr bool holds(const L& left, const R& right) {
  if constexpr (compared_as_texts<L, R>) {
    const int order = compare_c_strings(left, std::is_array_v<L> ? std::extent_v<L> : SIZE_MAX,
                                        right, std::is_array_v<R> ? std::extent_v<R> : SIZE_MAX);
    return from_order<op>(order == 0, order < 0);
  } else if constexpr (integer_and_pointer<L, R>) {
    return integer_and_pointer_hold<op>(left, right);
  } else if constexpr (is_plain_integer<L> && is_plain_integer<R>) {
    return integers_hold<op>(left, right);
  } else if constexpr (std::is_arithmetic_v<L> && std::is_arithmetic_v<R>) {
    using Common = std::common_type_t<L, R>;
    return arithmetic_holds<op>(convert<Common>(left), convert<Common>(right));
  } else if constexpr (op == Op::ne) {
    return !truth(left == right);  // types need only ==, as in C++20
  } else {
    return as_written<op>(left, right);
  }
}

/// Whether `left {op} right` is true in C++: the condition forms' meaning.
template <Op op, typename L, typename R>
constexpr bool holds_as_written(const L& left, const R& right) {
  if constexpr (integer_and_pointer<L, R>) {
    return integer_and_pointer_hold<op>(left, right);
  } else {
    return as_written<op>(left, right);
  }
}

}  // namespace vesk::detail
