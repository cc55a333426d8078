// The failure reports of the assertions in <vesk/assert.hpp>.
#include <cxxabi.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <vesk/assert.hpp>

#include "rt/panic.hpp"
#include "test_runner/run/outcome_rules.hpp"

namespace vesk::detail {
namespace {

// An empty `extra` adds no line break, so an assertion without a message of its own ends right
// after its standard text.
[[noreturn]] void fail_at(std::string message, std::string_view extra, const Where& where) {
  if (!extra.empty()) message.append("\n").append(extra);
  rt::panic_at(message, where.file, where.line, where.column);
}

}  // namespace

void fail_assertion(std::string_view standard, const Where& where, std::string_view message) {
  fail_at(std::string(standard), message, where);
}

// The labels are padded to equal width so the two values line up: "==", "1" and "2" give
// "assertion `left == right` failed", then "  left: 1" and " right: 2".
void fail_comparison(std::string_view op, const std::string& left, const std::string& right,
                     const Where& where, std::string_view message) {
  std::string text = "assertion `left ";
  text.append(op).append(" right` failed\n  left: ").append(left);
  text.append("\n right: ").append(right);
  fail_at(std::move(text), message, where);
}

std::string quoted_text(std::string_view text) {
  return test_runner::quoted(text);
}

// Without a precision, to_chars writes the shortest digits that read back as the same double, so
// 0.1 stays "0.1". That takes at most 24 characters, and no terminator is written, hence the end
// pointer.
std::string floating_text(double value) {
  char digits[32];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::string unprintable_text(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so it must be released with free, not delete.
  const std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  std::string text = "<value of type `";
  // On failure the demangled pointer is null; the status check keeps it from being appended and
  // falls back to the mangled name.
  text.append(status == 0 ? readable.get() : type.name()).append("`>");
  return text;
}

}  // namespace vesk::detail
