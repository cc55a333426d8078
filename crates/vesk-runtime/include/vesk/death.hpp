// Death tests: a statement that must end the process, checked by how it ends
// it. The statement runs in a child process forked for it; the test itself
// goes on in the parent. Part of <vesk/test.hpp>.
//
//   VESK_CHECK_DIES(parse_or_abort(""), "empty input");
//   VESK_ASSERT_EXITS(shut_down(3), 3, "^closing");
#pragma once

#include <string_view>

#include <vesk/assert.hpp>

namespace vesk::detail {

/// How the child must end: die (killed by a signal, or exit with a status
/// other than 0), or exit with one status.
struct Ending {
  bool any_death;
  int status;
};

/// Forks a child that runs `run(statement)`, waits for it, and fails the
/// running test (stops it when `fatal`) unless the child ended as `expected`
/// and its standard error has a match for the ECMAScript regular expression
/// `pattern`. Defined in the runner library, which keeps <regex> and the
/// process handling out of this header.
void expect_ending(const Site& site, bool fatal, Ending expected, std::string_view pattern,
                   void (*run)(const void* statement), const void* statement);

constexpr Ending any_death() {
  return {true, 0};
}
constexpr Ending exit_with(int status) {
  return {false, status};
}

template <typename Statement>
void run_statement(const void* statement) {
  (*static_cast<const Statement*>(statement))();
}

template <typename Statement>
void expect_death(const Site& site, bool fatal, Ending expected, std::string_view pattern,
                  const Statement& statement) {
  expect_ending(site, fatal, expected, pattern, &run_statement<Statement>, &statement);
}

}  // namespace vesk::detail

/// (statement, pattern): fails unless the statement, run in a child process,
/// kills it: by a signal (a crash, std::abort, std::terminate) or by exiting
/// with a status other than 0 (a failed assertion in the child exits with
/// 101), AND the child's standard error has a match for `pattern`, an
/// ECMAScript regular expression searched anywhere in it ("" matches
/// anything; `^` and `$` match at the ends of every line, `.` stops there). A statement that
/// returns or throws has not died. The report shows how the child ended instead and what it wrote
/// to standard error; what it wrote to standard output joins the test's.
#define VESK_ASSERT_DIES(statement, pattern)                                           \
  ::vesk::detail::expect_death(VESK_DETAIL_SITE("VESK_ASSERT_DIES", #statement), true, \
                               ::vesk::detail::any_death(), pattern, [&] { statement; })
#define VESK_CHECK_DIES(statement, pattern)                                            \
  ::vesk::detail::expect_death(VESK_DETAIL_SITE("VESK_CHECK_DIES", #statement), false, \
                               ::vesk::detail::any_death(), pattern, [&] { statement; })
/// (statement, status, pattern): as VESK_..._DIES, but the child must exit
/// with `status` (std::exit, _exit, quick_exit).
#define VESK_ASSERT_EXITS(statement, status, pattern)                                   \
  ::vesk::detail::expect_death(VESK_DETAIL_SITE("VESK_ASSERT_EXITS", #statement), true, \
                               ::vesk::detail::exit_with(status), pattern, [&] { statement; })
#define VESK_CHECK_EXITS(statement, status, pattern)                                    \
  ::vesk::detail::expect_death(VESK_DETAIL_SITE("VESK_CHECK_EXITS", #statement), false, \
                               ::vesk::detail::exit_with(status), pattern, [&] { statement; })
