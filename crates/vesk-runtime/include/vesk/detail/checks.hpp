// The machinery of the condition and comparison checks: a condition taken
// apart into its operands, the comparisons of two values, C strings by their
// texts, and closeness of numbers. Each passes without building a text; a
// failure makes its report out of line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <vesk/detail/compare.hpp>
#include <vesk/detail/failure.hpp>
#include <vesk/detail/value_text.hpp>

namespace vesk::detail {

// The report texts, made by the runner library:
/// "assertion failed: {condition}" (or "!({condition})" when it had to be
/// false), then the values of a decomposed comparison, then the message.
std::string condition_report(const Site& site, bool negated, const std::string* left,
                             const std::string* right, const std::string_view* message);
/// "assertion `left {op} right` failed", the values, the expression, the message.
std::string comparison_report(const Site& site, std::string_view op, const std::string& left,
                              const std::string& right, const std::string_view* message);
std::string near_report(const Site& site, const std::string& left, const std::string& right,
                        const std::string& difference, const std::string& tolerance,
                        const std::string_view* message);

/// The left operand of a condition taken apart: `Decomposer() <= a == b`
/// binds as `(Decomposer() <= a) == b`, which keeps both values.
template <typename L>
struct Operand {
  const L& value;

  explicit constexpr operator bool() const { return truth(value); }
};

/// A condition that is one comparison, with its operands.
template <Op op, typename L, typename R>
struct Comparison {
  bool passed;
  const L& left;
  const R& right;

  // `&&` and `||` with a comparison use the built-in operators, which keep
  // their short-circuit; the condition is then shown without values.
  explicit constexpr operator bool() const { return passed; }
};

#define VESK_DETAIL_COMPARISON_OPERATOR(symbol, op)                                               \
  template <typename L, typename R>                                                               \
  constexpr Comparison<Op::op, L, R> operator symbol(const Operand<L>& operand, const R& right) { \
    return {holds_as_written<Op::op>(operand.value, right), operand.value, right};                \
  }
VESK_DETAIL_COMPARISON_OPERATOR(==, eq)
VESK_DETAIL_COMPARISON_OPERATOR(!=, ne)
VESK_DETAIL_COMPARISON_OPERATOR(<, lt)
VESK_DETAIL_COMPARISON_OPERATOR(<=, le)
VESK_DETAIL_COMPARISON_OPERATOR(>, gt)
VESK_DETAIL_COMPARISON_OPERATOR(>=, ge)
#undef VESK_DETAIL_COMPARISON_OPERATOR

// Bit operators bind looser than comparisons: `flags & mask` is a plain
// condition.
#define VESK_DETAIL_BIT_OPERATOR(symbol)                                      \
  template <typename L, typename R>                                           \
  constexpr bool operator symbol(const Operand<L>& operand, const R& right) { \
    return truth(operand.value symbol right);                                 \
  }
VESK_DETAIL_BIT_OPERATOR(&)
VESK_DETAIL_BIT_OPERATOR(|)
VESK_DETAIL_BIT_OPERATOR(^)
#undef VESK_DETAIL_BIT_OPERATOR

struct Decomposer {
  template <typename L>
  constexpr Operand<L> operator<=(const L& value) const {
    return Operand<L>{value};
  }
};

template <typename T>
struct is_comparison : std::false_type {};
template <Op op, typename L, typename R>
struct is_comparison<Comparison<op, L, R>> : std::true_type {};

template <typename T>
struct is_operand : std::false_type {};
template <typename L>
struct is_operand<Operand<L>> : std::true_type {};

template <typename T>
constexpr bool condition_passed(const T& condition) {
  if constexpr (is_comparison<T>::value) {
    return condition.passed;
  } else if constexpr (is_operand<T>::value) {
    return truth(condition.value);
  } else {
    return truth(condition);
  }
}

template <typename T>
[[gnu::cold, gnu::noinline]] std::string condition_failure(const Site& site, bool negated,
                                                           const T& condition,
                                                           const std::string_view* message) {
  if constexpr (is_comparison<T>::value) {
    using L = std::remove_cv_t<std::remove_reference_t<decltype(condition.left)>>;
    using R = std::remove_cv_t<std::remove_reference_t<decltype(condition.right)>>;
    // C++ compares two char pointers (or arrays) by address.
    if constexpr (is_c_string<L> && is_c_string<R>) {
      const std::string left = address_and_text(condition.left);
      const std::string right = address_and_text(condition.right);
      return condition_report(site, negated, &left, &right, message);
    } else {
      const std::string left = value_text(condition.left);
      const std::string right = value_text(condition.right);
      return condition_report(site, negated, &left, &right, message);
    }
  } else {
    return condition_report(site, negated, nullptr, nullptr, message);
  }
}

template <bool fatal, typename T>
void condition(const Site& site, const T& condition) {
  if (condition_passed(condition)) return;
  report<fatal>(site.where, condition_failure(site, false, condition, nullptr));
}

template <bool fatal, typename T>
void condition(const Site& site, const T& condition, std::string_view message) {
  if (condition_passed(condition)) return;
  report<fatal>(site.where, condition_failure(site, false, condition, &message));
}

// The macros name one template argument only: a nested assertion's
// expansion then holds no comma outside parentheses.
template <bool fatal, typename T>
void condition_false(const Site& site, const T& condition) {
  if (!condition_passed(condition)) return;
  report<fatal>(site.where, condition_failure(site, true, condition, nullptr));
}

template <bool fatal, typename T>
void condition_false(const Site& site, const T& condition, std::string_view message) {
  if (!condition_passed(condition)) return;
  report<fatal>(site.where, condition_failure(site, true, condition, &message));
}

template <Op op, typename L, typename R>
[[gnu::cold, gnu::noinline]] std::string comparison_failure(const Site& site, const L& left,
                                                            const R& right,
                                                            const std::string_view* message) {
  if constexpr (is_c_string<L> && is_c_string<R> && !compared_as_texts<L, R>) {
    return comparison_report(site, op_text(op), address_and_text(left), address_and_text(right),
                             message);
  } else {
    return comparison_report(site, op_text(op), value_text(left), value_text(right), message);
  }
}

// An integer and a pointer only meet as g++'s NULL (an integer) and a
// pointer: NULL then takes the null-pointer forms below, as a literal 0 does.
template <bool fatal, Op op, typename L, typename R,
          typename = std::enable_if_t<!integer_and_pointer<L, R>>>
void compare(const Site& site, const L& left, const R& right) {
  if (holds<op>(left, right)) return;
  report<fatal>(site.where, comparison_failure<op>(site, left, right, nullptr));
}

template <bool fatal, Op op, typename L, typename R,
          typename = std::enable_if_t<!integer_and_pointer<L, R>>>
void compare(const Site& site, const L& left, const R& right, std::string_view message) {
  if (holds<op>(left, right)) return;
  report<fatal>(site.where, comparison_failure<op>(site, left, right, &message));
}

template <bool fatal, Op op, typename R>
void compare(const Site& site, std::nullptr_t left, R* right) {
  compare<fatal, op, std::nullptr_t, R*>(site, left, right);
}

template <bool fatal, Op op, typename R>
void compare(const Site& site, std::nullptr_t left, R* right, std::string_view message) {
  compare<fatal, op, std::nullptr_t, R*>(site, left, right, message);
}

template <bool fatal, Op op, typename L>
void compare(const Site& site, L* left, std::nullptr_t right) {
  compare<fatal, op, L*, std::nullptr_t>(site, left, right);
}

template <bool fatal, Op op, typename L>
void compare(const Site& site, L* left, std::nullptr_t right, std::string_view message) {
  compare<fatal, op, L*, std::nullptr_t>(site, left, right, message);
}

/// Whether two C strings have the same text (`equal`) or not; a null one
/// equals only another null one.
template <bool fatal, bool equal>
void compare_texts(const Site& site, const char* left, const char* right,
                   const std::string_view* message = nullptr) {
  if ((compare_c_strings(left, SIZE_MAX, right, SIZE_MAX) == 0) == equal) return;
  report<fatal>(site.where, comparison_report(site, equal ? "==" : "!=", value_text(left),
                                              value_text(right), message));
}

template <bool fatal, bool equal>
void compare_texts(const Site& site, const char* left, const char* right,
                   std::string_view message) {
  compare_texts<fatal, equal>(site, left, right, &message);
}

// Closeness is measured in the operands' common floating-point type, or in
// double when they are all integers.
template <typename L, typename R, typename T>
using near_type = std::conditional_t<std::is_floating_point_v<std::common_type_t<L, R, T>>,
                                     std::common_type_t<L, R, T>, double>;

template <typename L, typename R, typename T, typename F>
[[gnu::cold, gnu::noinline]] std::string near_failure(const Site& site, const L& left,
                                                      const R& right, const T& tolerance,
                                                      F difference,
                                                      const std::string_view* message) {
  return near_report(site, value_text(left), value_text(right), value_text(difference),
                     value_text(tolerance), message);
}

/// Whether |left - right| <= tolerance; NaN is near nothing, an infinity
/// only the same infinity.
template <bool fatal, typename L, typename R, typename T>
void near(const Site& site, const L& left, const R& right, const T& tolerance,
          const std::string_view* message = nullptr) {
  static_assert(std::is_arithmetic_v<L> && std::is_arithmetic_v<R> && std::is_arithmetic_v<T>,
                "VESK_ASSERT_NEAR and VESK_CHECK_NEAR take numbers");
  using F = near_type<L, R, T>;
  const F a = convert<F>(left);
  const F b = convert<F>(right);
  if (a <= b && a >= b) return;
  const F difference = a > b ? a - b : b - a;
  if (difference <= convert<F>(tolerance)) return;
  report<fatal>(site.where, near_failure(site, left, right, tolerance, difference, message));
}

template <bool fatal, typename L, typename R, typename T>
void near(const Site& site, const L& left, const R& right, const T& tolerance,
          std::string_view message) {
  near<fatal>(site, left, right, tolerance, &message);
}

}  // namespace vesk::detail
