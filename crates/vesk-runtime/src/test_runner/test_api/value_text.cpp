// The text pieces of <vesk/detail/value_text.hpp>: numbers, escaped text,
// addresses, units and type names, written here so the header stays light.
#include <charconv>
#include <cstring>
#include <sstream>
#include <vesk/detail/value_text.hpp>

#include "test_runner/serial/quoted.hpp"

namespace vesk::detail {
namespace {

// Turns single pieces of a value into text, each function adding to the end of the caller's
// string. Integers, addresses, bytes, hidden counts and duration units without a suffix share one
// number writer, whose 32 characters hold any 64-bit value in base 10 or 16, so the conversion's
// error code goes unread. Type names are cut out of a signature by one shared function.
template <typename Number>
void append_number(std::string& out, Number value, int base = 10) {
  char digits[32];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value, base).ptr);
}

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: it would match at every position and the loop would never end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The type in "... type_signature() [with T = {type}]" (GCC) or
// "... type_signature() [T = {type}]" (clang).
std::string type_name_of(std::string_view signature) {
  std::size_t start = signature.find("[with T = ");
  // Skipping the five characters of "[with" leaves " T = ", as long as clang's "[T = ", so one
  // further step of five reaches the type in both spellings.
  start = start == std::string_view::npos ? signature.find("[T = ") : start + 5;
  if (start == std::string_view::npos || signature.back() != ']') return std::string(signature);
  start += 5;
  std::string name(signature.substr(start, signature.size() - 1 - start));
  // Both compilers' spellings read as the demangler writes them.
  replace_all(name, "{anonymous}", "(anonymous namespace)");
  return name;
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out.append(test_runner::quoted(text));
}

void append_c_string(std::string& out, const char* text, std::size_t capacity) {
  if (text == nullptr) {
    out.append("nullptr");
    return;
  }
  // The search for the terminator stops at `capacity`, so a full array without one still ends
  // there.
  append_quoted(out, std::string_view(text, ::strnlen(text, capacity)));
}

void append_signed(std::string& out, long long value) {
  append_number(out, value);
}

void append_unsigned(std::string& out, unsigned long long value) {
  append_number(out, value);
}

void append_floating(std::string& out, double value) {
  char digits[32];
  // Without a format, to_chars writes the shortest digits that read back as the same double: 0.1 +
  // 0.2 gives 0.30000000000000004, while 0.3 stays 0.3.
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void append_address(std::string& out, std::uintptr_t address) {
  out.append("0x");
  append_number(out, address, 16);
}

void append_byte(std::string& out, unsigned char value) {
  // to_chars does not pad, so values below 16 get their zero here: 10 becomes 0x0a, 255 becomes
  // 0xff.
  out.append(value < 16 ? "0x0" : "0x");
  append_number(out, static_cast<unsigned>(value), 16);
}

void append_duration_unit(std::string& out, std::intmax_t numerator, std::intmax_t denominator) {
  struct Unit {
    std::intmax_t numerator, denominator;
    const char* suffix;
  };
  static constexpr Unit units[] = {
      {1, 1'000'000'000'000'000'000, "as"},
      {1, 1'000'000'000'000'000, "fs"},
      {1, 1'000'000'000'000, "ps"},
      {1, 1'000'000'000, "ns"},
      {1, 1'000'000, "us"},
      {1, 1'000, "ms"},
      {1, 100, "cs"},
      {1, 10, "ds"},
      {1, 1, "s"},
      {10, 1, "das"},
      {100, 1, "hs"},
      {1'000, 1, "ks"},
      {60, 1, "min"},
      {3'600, 1, "h"},
      {86'400, 1, "d"},
  };
  // The ratio is compared as given, not reduced: 1/1000 is "ms", but 10/10000 would come out as
  // "[10/10000]s".
  for (const Unit& unit : units) {
    if (unit.numerator == numerator && unit.denominator == denominator) {
      out.append(unit.suffix);
      return;
    }
  }
  out.push_back('[');
  append_number(out, numerator);
  if (denominator != 1) {
    out.push_back('/');
    append_number(out, denominator);
  }
  out.append("]s");
}

void append_more(std::string& out, std::size_t hidden) {
  out.append(", ... ");
  append_number(out, hidden);
  out.append(" more");
}

void append_type_name(std::string& out, const char* signature) {
  out.append(type_name_of(signature));
}

void append_unprintable(std::string& out, const char* signature) {
  out.append("<value of type `").append(type_name_of(signature)).append("`>");
}

void append_streamed(std::string& out, void (*write)(std::ostream&, const void*),
                     const void* value) {
  std::ostringstream stream;
  // `write` has to cast the pointer back to the type it was made from. The stream is new for each
  // value, so formatting flags set by one do not reach the next.
  write(stream, value);
  out.append(std::move(stream).str());
}

}  // namespace vesk::detail
