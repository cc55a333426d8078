// Assertions and checks for test bodies. A failed one writes the runtime's
// failure report at its own line, with the expression as written and the
// values, and marks the running test failed at once: an assertion
// (VESK_ASSERT...) then stops the test, a check (VESK_CHECK...) lets it go on.
//
//   VESK_CHECK_EQ(parse("1 2").size(), 2);
//   VESK_ASSERT(tokens.front() == "1", "the first token comes first");
//   VESK_CONTEXT("row", i);          // named in every failure report below
//   VESK_SKIP("no accelerator");     // ends the test as ignored
//
// Compiles as C++17 and later, with or without run-time type information.
//
// Hooks for code that drives test bodies (fixtures, sections):
//  - current_test_failed() says whether an assertion or check has failed in
//    the running test. Every failure marks the test at the moment it happens,
//    so a driver that catches a fatal assertion's unwinding to go on with the
//    next part of the body still leaves the test failed.
//  - current_exception_stops_test() tells, inside a `catch (...)`, that the
//    exception is the unwinding of a failed assertion or of a skip; such a
//    handler should rethrow it unless it means to catch it.
//  - a ContextFrame pushed with push_context adds a line to every failure
//    report made on this thread until it is popped (ContextScope does both),
//    which is how a driver names the part of the body that is running.
#pragma once

// A failed assertion ends its test by unwinding the test's frames, which runs
// their destructors (a lock guard lets go, a file closes): without exceptions
// it could only skip them. Refused here rather than compiled into wrong
// behaviour.
#if !defined(__cpp_exceptions) && !defined(__EXCEPTIONS)
#error \
    "vesk: test files need C++ exceptions (a failed assertion ends its test by unwinding, which runs the test's destructors); compile them without -fno-exceptions - the code under test may still use it"
#endif

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <vesk/detail/compare.hpp>
#include <vesk/detail/context.hpp>
#include <vesk/detail/value_text.hpp>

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

/// An assertion as written: where, which macro, and its arguments' text.
struct Site {
  Where where;
  const char* macro;
  const char* arguments;
};

// ---- defined in the runner library ----

/// Writes the failure report `message` at `where`, marks the running test
/// failed and stops it.
[[noreturn]] void fail_assertion(const Where& where, const std::string& message);
/// Writes the failure report `message` at `where` and marks the running test
/// failed; the test goes on. On a thread that runs no test it stops like an
/// assertion, so the failure cannot go unnoticed.
void fail_check(const Where& where, const std::string& message);
/// Ends the running test as ignored with `reason`; never returns. (Not
/// declared [[noreturn]], so a body that always skips draws no warning.)
void skip_test(std::string_view reason, const Where& where);

bool current_test_failed();

// For another framework's assertions inside vesk tests, whose fatal failures
// and skips return from the function they are in rather than unwind:
/// Whether a failure in the running test ended (an assertion) or returned
/// from (another framework's fatal assertion) the function it was in.
bool current_test_failed_fatally();
/// Marks the running test's failures fatal, after fail_check reported one.
void mark_current_failure_fatal();
/// Asks for the running test to end as ignored with `reason` once its body
/// is over, without leaving it; unless the test fails, it is skipped. On a
/// thread that runs no test it is a failed check.
void request_skip(std::string_view reason, const Where& where);
/// Whether the running test asked to be skipped.
bool current_test_skipped();
bool current_exception_stops_test();
/// The exception being handled: `Type("what")` for a std::exception, else
/// the type's name.
std::string current_exception_text();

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
/// What a statement is expected to throw: a type, anything, or nothing.
enum class Expectation : unsigned char { type, anything, nothing };
/// "assertion `throws {type}` failed" (or `throws`, `does not throw`), the
/// statement, and what it threw.
/// `text` is a substring the what() must contain, or with `exact` its whole.
std::string throws_report(const Site& site, Expectation expectation, std::string_view type,
                          const std::string_view* text, bool exact, std::string_view threw);
void append_raw_text(std::string& out, const char* text, std::size_t capacity);

// ---- reporting ----

template <bool fatal>
void report(const Where& where, const std::string& message) {
  if constexpr (fatal) {
    fail_assertion(where, message);
  } else {
    fail_check(where, message);
  }
}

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

// ---- exceptions ----

/// The whole what() text a _THROWS assertion expects (see vesk::exactly).
struct ExactText {
  std::string_view text;
};

template <typename T, typename = void>
struct has_what : std::false_type {};
template <typename T>
struct has_what<T, std::void_t<decltype(std::string_view(std::declval<const T&>().what()))>>
    : std::true_type {};

template <bool fatal>
[[gnu::cold, gnu::noinline]] void throws_failed(const Site& site, Expectation expectation,
                                                std::string_view type, const std::string_view* text,
                                                bool exact, std::string_view threw) {
  report<fatal>(site.where, throws_report(site, expectation, type, text, exact, threw));
}

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)

/// Runs `statement`, which must throw an `Expected` (whose what() contains
/// `text`, or with `exact` is `text`, when one is given).
template <bool fatal, typename Expected, typename Statement>
void throws_as(const Site& site, std::string_view type, const Statement& statement,
               const std::string_view* text, bool exact) {
  try {
    statement();
  } catch (const Expected& caught) {
    if constexpr (has_what<Expected>::value) {
      const std::string_view what(caught.what());
      if (text == nullptr || (exact ? what == *text : what.find(*text) != std::string_view::npos)) {
        return;
      }
    } else {
      static_cast<void>(caught);
      return;
    }
    throws_failed<fatal>(site, Expectation::type, type, text, exact, current_exception_text());
    return;
  } catch (...) {
    if (current_exception_stops_test()) throw;
    throws_failed<fatal>(site, Expectation::type, type, text, exact, current_exception_text());
    return;
  }
  throws_failed<fatal>(site, Expectation::type, type, text, exact, "nothing");
}

template <bool fatal, typename Expected, typename Statement>
void expect_throws(const Site& site, std::string_view type, const Statement& statement,
                   std::nullptr_t) {
  throws_as<fatal, Expected>(site, type, statement, nullptr, false);
}

template <bool fatal, typename Expected, typename Statement>
void expect_throws(const Site& site, std::string_view type, const Statement& statement,
                   std::string_view substring) {
  static_assert(has_what<Expected>::value,
                "a substring can only be looked for in the what() of the exception type");
  throws_as<fatal, Expected>(site, type, statement, &substring, false);
}

template <bool fatal, typename Expected, typename Statement>
void expect_throws(const Site& site, std::string_view type, const Statement& statement,
                   ExactText text) {
  static_assert(has_what<Expected>::value,
                "a text can only be compared with the what() of the exception type");
  throws_as<fatal, Expected>(site, type, statement, &text.text, true);
}

template <bool fatal, typename Statement>
void expect_throws_any(const Site& site, const Statement& statement) {
  try {
    statement();
  } catch (...) {
    if (current_exception_stops_test()) throw;
    return;
  }
  throws_failed<fatal>(site, Expectation::anything, {}, nullptr, false, "nothing");
}

template <bool fatal, typename Statement>
void expect_no_throw(const Site& site, const Statement& statement) {
  try {
    statement();
  } catch (...) {
    if (current_exception_stops_test()) throw;
    throws_failed<fatal>(site, Expectation::nothing, {}, nullptr, false, current_exception_text());
  }
}

#else

// Empty: a file compiled without exceptions is refused at the top of this
// header, and the bodies above, which catch, would add errors of their own to
// that one message.
template <bool fatal, typename Expected, typename Statement, typename Text>
void expect_throws(const Site&, std::string_view, const Statement&, Text) {}
template <bool fatal, typename Statement>
void expect_throws_any(const Site&, const Statement&) {}
template <bool fatal, typename Statement>
void expect_no_throw(const Site&, const Statement&) {}

#endif

// ---- context ----

template <typename T>
void append_context_value(std::string& out, const T& value) {
  if constexpr (std::is_array_v<T> && is_c_string<T>) {
    append_raw_text(out, value, std::extent_v<T>);  // a label as written
  } else {
    append_value(out, value);
  }
}

/// "context: " and the values, separated by spaces; text literals as they
/// are, other values as failure reports show them.
template <typename... Values>
void append_context(std::string& out, const Values&... values) {
  out.append("context:");
  ((out.push_back(' '), append_context_value(out, values)), ...);
}

/// Keeps a context line on this thread's stack while in scope; `write`
/// appends the line when a failure report is made.
template <typename Write>
class ContextScope : public ContextFrame {
 public:
  explicit ContextScope(Write write) : write_(std::move(write)) {
    append_line = &append;
    push_context(*this);
  }
  ~ContextScope() { pop_context(*this); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  static void append(const ContextFrame& frame, std::string& out) {
    static_cast<const ContextScope&>(frame).write_(out);
  }

  Write write_;
};
template <typename Write>
ContextScope(Write) -> ContextScope<Write>;

}  // namespace vesk::detail

namespace vesk {

/// As the last argument of a _THROWS assertion: the exception's what() must
/// be exactly `text` (a plain string there need only be contained in it).
///   VESK_CHECK_THROWS(parse(""), std::invalid_argument, vesk::exactly("empty input"));
constexpr detail::ExactText exactly(std::string_view text) {
  return detail::ExactText{text};
}

}  // namespace vesk

#define VESK_DETAIL_CAT_(a, b) a##b
#define VESK_DETAIL_CAT(a, b) VESK_DETAIL_CAT_(a, b)
#define VESK_DETAIL_FIRST(first, ...) first
#define VESK_DETAIL_SECOND(first, second, ...) second
#define VESK_DETAIL_STRING_(text) #text
#define VESK_DETAIL_STRING(text) VESK_DETAIL_STRING_(text)
// Every macro hands over its own name and its arguments as written.
#define VESK_DETAIL_SITE(macro, arguments) \
  (::vesk::detail::Site{VESK_DETAIL_HERE, macro, arguments})

// `Decomposer() <= a == b` is meant as written; GCC would suggest parentheses.
#if defined(__GNUC__) && !defined(__clang__)
#define VESK_DETAIL_DECOMPOSE_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wparentheses\"")
#define VESK_DETAIL_DECOMPOSE_END _Pragma("GCC diagnostic pop")
#else
#define VESK_DETAIL_DECOMPOSE_BEGIN
#define VESK_DETAIL_DECOMPOSE_END
#endif

#define VESK_DETAIL_CONDITION(fatal, check, macro, arguments, ...)             \
  do {                                                                         \
    VESK_DETAIL_DECOMPOSE_BEGIN                                                \
    ::vesk::detail::check<fatal>(VESK_DETAIL_SITE(macro, arguments),           \
                                 ::vesk::detail::Decomposer() <= __VA_ARGS__); \
    VESK_DETAIL_DECOMPOSE_END                                                  \
  } while (false)

#define VESK_DETAIL_COMPARE(fatal, op, macro, arguments, ...)                                \
  ::vesk::detail::compare<fatal, ::vesk::detail::Op::op>(VESK_DETAIL_SITE(macro, arguments), \
                                                         __VA_ARGS__)

#define VESK_DETAIL_THROWS(fatal, macro, statement_text, statement, ...)              \
  ::vesk::detail::expect_throws<fatal, VESK_DETAIL_FIRST(__VA_ARGS__, unused)>(       \
      VESK_DETAIL_SITE(macro, statement_text),                                        \
      VESK_DETAIL_STRING(VESK_DETAIL_FIRST(__VA_ARGS__, unused)), [&] { statement; }, \
      VESK_DETAIL_SECOND(__VA_ARGS__, nullptr, nullptr))

/// Fails with "assertion failed: {condition as written}" when `condition` is
/// false; when it is one comparison (`a == b`, `a < b`, ...) both values
/// follow on `left:` and `right:` lines. An optional message text follows on
/// a line of its own: VESK_ASSERT(ok, "while reading the header"). Commas
/// inside the condition's brackets, braces and template arguments are fine.
#define VESK_ASSERT(...) \
  VESK_DETAIL_CONDITION(true, condition, "VESK_ASSERT", #__VA_ARGS__, __VA_ARGS__)
/// VESK_ASSERT's report, and the test goes on.
#define VESK_CHECK(...) \
  VESK_DETAIL_CONDITION(false, condition, "VESK_CHECK", #__VA_ARGS__, __VA_ARGS__)
/// Fails with "assertion failed: !({condition as written})" when `condition`
/// is true; a comparison's values and the message as for VESK_ASSERT.
#define VESK_ASSERT_FALSE(...) \
  VESK_DETAIL_CONDITION(true, condition_false, "VESK_ASSERT_FALSE", #__VA_ARGS__, __VA_ARGS__)
#define VESK_CHECK_FALSE(...) \
  VESK_DETAIL_CONDITION(false, condition_false, "VESK_CHECK_FALSE", #__VA_ARGS__, __VA_ARGS__)

/// (a, b [, message]): fails with "assertion `left == right` failed", the
/// `left:` and `right:` values and the line `  expr: {a} == {b}` as written,
/// unless a == b; the message text follows. The other comparisons likewise.
#define VESK_ASSERT_EQ(...) \
  VESK_DETAIL_COMPARE(true, eq, "VESK_ASSERT_EQ", #__VA_ARGS__, __VA_ARGS__)
#define VESK_ASSERT_NE(...) \
  VESK_DETAIL_COMPARE(true, ne, "VESK_ASSERT_NE", #__VA_ARGS__, __VA_ARGS__)
#define VESK_ASSERT_LT(...) \
  VESK_DETAIL_COMPARE(true, lt, "VESK_ASSERT_LT", #__VA_ARGS__, __VA_ARGS__)
#define VESK_ASSERT_LE(...) \
  VESK_DETAIL_COMPARE(true, le, "VESK_ASSERT_LE", #__VA_ARGS__, __VA_ARGS__)
#define VESK_ASSERT_GT(...) \
  VESK_DETAIL_COMPARE(true, gt, "VESK_ASSERT_GT", #__VA_ARGS__, __VA_ARGS__)
#define VESK_ASSERT_GE(...) \
  VESK_DETAIL_COMPARE(true, ge, "VESK_ASSERT_GE", #__VA_ARGS__, __VA_ARGS__)
#define VESK_CHECK_EQ(...) \
  VESK_DETAIL_COMPARE(false, eq, "VESK_CHECK_EQ", #__VA_ARGS__, __VA_ARGS__)
#define VESK_CHECK_NE(...) \
  VESK_DETAIL_COMPARE(false, ne, "VESK_CHECK_NE", #__VA_ARGS__, __VA_ARGS__)
#define VESK_CHECK_LT(...) \
  VESK_DETAIL_COMPARE(false, lt, "VESK_CHECK_LT", #__VA_ARGS__, __VA_ARGS__)
#define VESK_CHECK_LE(...) \
  VESK_DETAIL_COMPARE(false, le, "VESK_CHECK_LE", #__VA_ARGS__, __VA_ARGS__)
#define VESK_CHECK_GT(...) \
  VESK_DETAIL_COMPARE(false, gt, "VESK_CHECK_GT", #__VA_ARGS__, __VA_ARGS__)
#define VESK_CHECK_GE(...) \
  VESK_DETAIL_COMPARE(false, ge, "VESK_CHECK_GE", #__VA_ARGS__, __VA_ARGS__)

/// (a, b [, message]): two C strings, compared by their texts (a null one
/// equals only another null one); the report is VESK_ASSERT_EQ's. Two char
/// pointers in VESK_ASSERT_EQ compare by address, as in C++.
#define VESK_ASSERT_STREQ(...)                                                                   \
  ::vesk::detail::compare_texts<true, true>(VESK_DETAIL_SITE("VESK_ASSERT_STREQ", #__VA_ARGS__), \
                                            __VA_ARGS__)
#define VESK_ASSERT_STRNE(...)                                                                    \
  ::vesk::detail::compare_texts<true, false>(VESK_DETAIL_SITE("VESK_ASSERT_STRNE", #__VA_ARGS__), \
                                             __VA_ARGS__)
#define VESK_CHECK_STREQ(...)                                                                    \
  ::vesk::detail::compare_texts<false, true>(VESK_DETAIL_SITE("VESK_CHECK_STREQ", #__VA_ARGS__), \
                                             __VA_ARGS__)
#define VESK_CHECK_STRNE(...)                                                                     \
  ::vesk::detail::compare_texts<false, false>(VESK_DETAIL_SITE("VESK_CHECK_STRNE", #__VA_ARGS__), \
                                              __VA_ARGS__)

/// (a, b, tolerance [, message]): fails unless |a - b| <= tolerance. NaN is
/// near nothing.
#define VESK_ASSERT_NEAR(...) \
  ::vesk::detail::near<true>(VESK_DETAIL_SITE("VESK_ASSERT_NEAR", #__VA_ARGS__), __VA_ARGS__)
#define VESK_CHECK_NEAR(...) \
  ::vesk::detail::near<false>(VESK_DETAIL_SITE("VESK_CHECK_NEAR", #__VA_ARGS__), __VA_ARGS__)

/// (statement, Type [, substring]): fails unless `statement` throws a Type
/// (whose what() contains the substring, when one is given; is exactly the
/// text, when vesk::exactly("text") is given), with the type and what() of
/// whatever it threw instead.
#define VESK_ASSERT_THROWS(statement, ...) \
  VESK_DETAIL_THROWS(true, "VESK_ASSERT_THROWS", #statement, statement, __VA_ARGS__)
#define VESK_CHECK_THROWS(statement, ...) \
  VESK_DETAIL_THROWS(false, "VESK_CHECK_THROWS", #statement, statement, __VA_ARGS__)
/// Fails unless the statement throws something.
#define VESK_ASSERT_THROWS_ANY(...)        \
  ::vesk::detail::expect_throws_any<true>( \
      VESK_DETAIL_SITE("VESK_ASSERT_THROWS_ANY", #__VA_ARGS__), [&] { __VA_ARGS__; })
#define VESK_CHECK_THROWS_ANY(...)          \
  ::vesk::detail::expect_throws_any<false>( \
      VESK_DETAIL_SITE("VESK_CHECK_THROWS_ANY", #__VA_ARGS__), [&] { __VA_ARGS__; })
/// Fails when the statement throws, with the type and what() of what it threw.
#define VESK_ASSERT_NO_THROW(...)                                                               \
  ::vesk::detail::expect_no_throw<true>(VESK_DETAIL_SITE("VESK_ASSERT_NO_THROW", #__VA_ARGS__), \
                                        [&] { __VA_ARGS__; })
#define VESK_CHECK_NO_THROW(...)                                                                \
  ::vesk::detail::expect_no_throw<false>(VESK_DETAIL_SITE("VESK_CHECK_NO_THROW", #__VA_ARGS__), \
                                         [&] { __VA_ARGS__; })

/// Adds the line "context: {values}" to every failure report made on this
/// thread until the end of the enclosing block, innermost last. Text
/// literals appear as written, other values as reports show them. The values
/// are held by reference and read only when a report is made.
#define VESK_CONTEXT(...)                                               \
  const ::vesk::detail::ContextScope VESK_DETAIL_CAT(                   \
      vesk_context_, __COUNTER__)([&](std::string& vesk_context_line) { \
    ::vesk::detail::append_context(vesk_context_line, __VA_ARGS__);     \
  })

/// Ends the running test as ignored with `reason`, as if it had been
/// declared with vesk::ignore(reason) and ignored tests were not asked for.
#define VESK_SKIP(reason) ::vesk::detail::skip_test((reason), VESK_DETAIL_HERE)
