// The failure reports of the assertions and checks in <vesk/assert.hpp>, and
// the runtime services the header reaches: failing, skipping, the running
// test's record and the exception being handled.
#include <cstring>
#include <vesk/assert.hpp>
#include <vesk/typed.hpp>

#include "rt/failures/exception_text.hpp"
#include "rt/failures/macro_call_start.hpp"
#include "rt/failures/panic.hpp"
#include "rt/failures/test_record.hpp"
#include "test_runner/serial/quoted.hpp"
#include "test_runner/test_api/argument_text.hpp"

namespace vesk::detail {
namespace {

// A `where` taken at the end of a macro call is moved to where the call starts; any other is used
// as it stands.
rt::FailurePlace place_of(const Where& where) {
  const rt::FailurePlace place{where.file, where.line, where.column};
  return where.at_call_end ? rt::macro_call_start(place) : place;
}

// A null `message` means the assertion was given none and adds nothing, while an empty one still
// adds its line break.
void append_message(std::string& text, const std::string_view* message) {
  if (message != nullptr) text.append("\n").append(*message);
}

void append_values(std::string& text, const std::string& left, const std::string& right) {
  text.append("\n  left: ").append(left).append("\n right: ").append(right);
}

// "\n  expr: " and the arguments as written, joined by `shape`, where each
// '@' stands for the next argument, each '#' for the next argument in
// parentheses when it is more than one term ("|# - #| <= @"), and each '%'
// for the next argument in parentheses when it would not read as an operand
// of a comparison ("% == %"). When the arguments cannot be told apart, the
// whole macro call as written.
void append_expression(std::string& text, const Site& site, std::string_view shape,
                       std::size_t argument_count) {
  text.append("\n  expr: ");
  const auto arguments = test_runner::split_arguments(site.arguments, argument_count);
  if (!arguments) {
    text.append(site.macro).append("(").append(site.arguments).append(")");
    return;
  }
  std::size_t next = 0;
  for (const char c : shape) {
    if (c != '@' && c != '#' && c != '%') {
      text.push_back(c);
      continue;
    }
    // The index is not checked, so a shape may hold at most `argument_count` placeholders. It may
    // hold fewer, which is how a message argument is split off without being shown. With "% == %",
    // the arguments `a & b` and `c` come out as `(a & b) == c`.
    const std::string_view argument = (*arguments)[next++];
    const bool enclose = (c == '#' && argument.find(' ') != std::string_view::npos) ||
                         (c == '%' && test_runner::binds_looser_than_comparison(argument));
    if (enclose) text.push_back('(');
    text.append(argument);
    if (enclose) text.push_back(')');
  }
}

}  // namespace

// Must not return: expect_ending in the death tests calls fail_check straight after it, so a
// return would report a fatal failure twice.
void fail_assertion(const Where& where, const std::string& message) {
  rt::fail_assertion_at(message, place_of(where));
}

void fail_check(const Where& where, const std::string& message) {
  rt::fail_check_at(message, place_of(where));
}

void skip_test(std::string_view reason, const Where& where) {
  const rt::FailurePlace place = place_of(where);
  rt::skip_current_test(reason, place.file, place.line, place.column);
}

bool current_test_failed() {
  const rt::TestRecordHandle& record = rt::thread_test_record();
  // A thread without a test record counts as not failed.
  return record && record->failed();
}

bool current_test_failed_fatally() {
  const rt::TestRecordHandle& record = rt::thread_test_record();
  return record && record->failed_fatally();
}

void mark_current_failure_fatal() {
  if (const rt::TestRecordHandle& record = rt::thread_test_record()) record->mark_fatal();
}

void request_skip(std::string_view reason, const Where& where) {
  const rt::TestRecordHandle& record = rt::thread_test_record();
  if (!record) {
    std::string message = "a test can only be skipped while it runs: ";
    message.append(reason);
    fail_check(where, message);
    return;
  }
  record->request_skip(reason);
}

bool current_test_skipped() {
  const rt::TestRecordHandle& record = rt::thread_test_record();
  return record && record->skip_reason().has_value();
}

bool current_exception_stops_test() {
  return rt::current_exception_is_unwinding();
}

// Call it only while an exception is being handled. A `std::runtime_error` made with "x" reads
// `std::runtime_error("x")`; an exception without a `what` text gives the type alone.
std::string current_exception_text() {
  const rt::ExceptionText exception = rt::current_exception_text();
  // As test names and values show types: `std::string`, not its full template.
  const std::string type = readable_type_name(exception.type);
  if (!exception.what) return type;
  return type + "(" + test_runner::quoted(*exception.what) + ")";
}

// A non-null `message` also means that the last of the written arguments is the message, which is
// cut from the condition because it gets its own line below. So `ok, "why"` reads "assertion
// failed: ok", or "assertion failed: !(ok)" when negated. The values are shown only when both
// sides are given.
std::string condition_report(const Site& site, bool negated, const std::string* left,
                             const std::string* right, const std::string_view* message) {
  std::string text = "assertion failed: ";
  if (negated) text.append("!(");
  text.append(message != nullptr ? test_runner::without_last_argument(site.arguments)
                                 : std::string_view(site.arguments));
  if (negated) text.push_back(')');
  if (left != nullptr && right != nullptr) append_values(text, *left, *right);
  append_message(text, message);
  return text;
}

std::string comparison_report(const Site& site, std::string_view op, const std::string& left,
                              const std::string& right, const std::string_view* message) {
  std::string text = "assertion `left ";
  text.append(op).append(" right` failed");
  append_values(text, left, right);
  std::string shape = "% ";
  shape.append(op).append(" %");
  // The message counts as a third argument, or the split would not come out right, but the shape
  // has no placeholder for it. `op` is part of the shape, so it must not contain '@', '#' or '%'.
  append_expression(text, site, shape, message != nullptr ? 3 : 2);
  append_message(text, message);
  return text;
}

std::string near_report(const Site& site, const std::string& left, const std::string& right,
                        const std::string& difference, const std::string& tolerance,
                        const std::string_view* message) {
  std::string text = "assertion `|left - right| <= tolerance` failed";
  append_values(text, left, right);
  text.append("\n  diff: ").append(difference).append("\n limit: ").append(tolerance);
  // The arguments `a - b, c, eps` read `|(a - b) - c| <= eps`.
  append_expression(text, site, "|# - #| <= @", message != nullptr ? 4 : 3);
  append_message(text, message);
  return text;
}

std::string throws_report(const Site& site, Expectation expectation, std::string_view type,
                          const std::string_view* expected_text, bool exact,
                          std::string_view threw) {
  std::string text = "assertion `";
  switch (expectation) {
    case Expectation::type:
      text.append("throws ").append(type);
      if (expected_text != nullptr) {
        text.append(exact ? " with what() equal to " : " containing ")
            .append(test_runner::quoted(*expected_text));
      }
      break;
    case Expectation::anything:
      text.append("throws");
      break;
    case Expectation::nothing:
      text.append("does not throw");
      break;
  }
  text.append("` failed\n  expr: ").append(site.arguments);
  text.append("\n threw: ").append(threw);
  return text;
}

int compare_c_strings(const char* left, std::size_t left_capacity, const char* right,
                      std::size_t right_capacity) {
  // Null pointers are settled before strnlen reads through them: two are equal, and one alone
  // sorts before every string, even an empty one.
  if (left == nullptr || right == nullptr) {
    return left == right ? 0 : (left == nullptr ? -1 : 1);
  }
  // The capacity bounds the read, so a char array filled to its end without a terminator is
  // compared whole: two chars 'a', 'b' with capacity 2 equal "ab".
  const std::string_view a(left, ::strnlen(left, left_capacity));
  const std::string_view b(right, ::strnlen(right, right_capacity));
  return a.compare(b);
}

// `text` must not be null. Copies up to the first terminator or `capacity` chars, whichever comes
// first, without quotes or escapes.
void append_raw_text(std::string& out, const char* text, std::size_t capacity) {
  out.append(text, ::strnlen(text, capacity));
}

}  // namespace vesk::detail
