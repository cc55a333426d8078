// The machinery of the _THROWS, _THROWS_ANY and _NO_THROW checks: runs a
// statement, tells what it threw, and reports what was expected instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <vesk/detail/failure.hpp>

namespace vesk::detail {

/// What a statement is expected to throw: a type, anything, or nothing.
enum class Expectation : unsigned char { type, anything, nothing };
/// "assertion `throws {type}` failed" (or `throws`, `does not throw`), the
/// statement, and what it threw.
/// `text` is a substring the what() must contain, or with `exact` its whole.
std::string throws_report(const Site& site, Expectation expectation, std::string_view type,
                          const std::string_view* text, bool exact, std::string_view threw);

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

// Empty: a file compiled without exceptions is refused by <vesk/assert.hpp>,
// and the bodies above, which catch, would add errors of their own to that
// one message.
template <bool fatal, typename Expected, typename Statement, typename Text>
void expect_throws(const Site&, std::string_view, const Statement&, Text) {}
template <bool fatal, typename Statement>
void expect_throws_any(const Site&, const Statement&) {}
template <bool fatal, typename Statement>
void expect_no_throw(const Site&, const Statement&) {}

#endif

}  // namespace vesk::detail
