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
// This header holds the macros; what they expand to lives under detail/:
// checks.hpp (conditions, comparisons, closeness), throws.hpp (exceptions),
// context.hpp (context lines), failure.hpp (what a failure does, and the hooks
// for code that drives test bodies), where.hpp (source positions).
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

#include <vesk/detail/checks.hpp>
#include <vesk/detail/context.hpp>
#include <vesk/detail/throws.hpp>
#include <vesk/detail/where.hpp>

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
