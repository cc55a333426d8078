// Reading back from a closing parenthesis: each `VESK_...(` before it, nearest
// first, is followed forwards (literals and comments skipped) until its own
// parenthesis closes; the one that closes at the position is the call. Files
// are read once and kept: this runs only as failures are reported.
#include "rt/failures/macro_call_start.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace vesk::rt {
namespace {

constexpr std::string_view macro_prefix = "VESK_";
// How far back a call may begin: a call longer than this is left as it is.
constexpr std::size_t farthest_start = 64 * 1024;

std::shared_ptr<const std::string> source_text(std::string_view file) {
  static std::mutex mutex;
  static auto* read = new std::map<std::string, std::shared_ptr<const std::string>, std::less<>>;
  const std::lock_guard lock(mutex);
  if (const auto found = read->find(file); found != read->end()) return found->second;
  std::shared_ptr<const std::string> text;
  if (std::ifstream in{std::string(file), std::ios::binary}) {
    std::ostringstream contents;
    contents << in.rdbuf();
    text = std::make_shared<const std::string>(std::move(contents).str());
  }
  read->emplace(std::string(file), text);
  return text;
}

// The offset of 1-based `line` and `column` in `text`.
std::optional<std::size_t> offset_of(std::string_view text, unsigned line, unsigned column) {
  if (line == 0 || column == 0) return std::nullopt;
  std::size_t at = 0;
  for (unsigned current = 1; current < line; ++current) {
    at = text.find('\n', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  at += column - 1;
  return at < text.size() ? std::optional(at) : std::nullopt;
}

bool identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Past the literal or comment that starts at `at`, or `at` when none does.
std::size_t skip_literal(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == '"' || c == '\'') {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == c || text[i] == '\n') {
        return i + 1;
      }
    }
    return text.size();
  }
  if (c == '/' && at + 1 < text.size() && text[at + 1] == '/') {
    const std::size_t end = text.find('\n', at);
    return end == std::string_view::npos ? text.size() : end;
  }
  if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
    const std::size_t end = text.find("*/", at + 2);
    return end == std::string_view::npos ? text.size() : end + 2;
  }
  return at;
}

// The offset of the parenthesis that closes the one at `open`.
std::optional<std::size_t> closing_of(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t at = open; at < text.size();) {
    if (const std::size_t past = skip_literal(text, at); past != at) {
      at = past;
      continue;
    }
    if (text[at] == '(') ++depth;
    if (text[at] == ')' && --depth == 0) return at;
    ++at;
  }
  return std::nullopt;
}

// The offset of the `(` after the name at `name`, when one follows.
std::optional<std::size_t> call_parenthesis(std::string_view text, std::size_t name) {
  std::size_t at = name;
  while (at < text.size() && identifier_char(text[at])) ++at;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
  if (at < text.size() && text[at] == '(') return at;
  return std::nullopt;
}

}  // namespace

FailurePlace macro_call_start(const FailurePlace& end) {
  const std::shared_ptr<const std::string> source = source_text(end.file);
  if (source == nullptr) return end;
  const std::string_view text = *source;
  const std::optional<std::size_t> closing = offset_of(text, end.line, end.column);
  if (!closing || text[*closing] != ')') return end;
  const std::size_t limit = *closing > farthest_start ? *closing - farthest_start : 0;
  for (std::size_t name = text.rfind(macro_prefix, *closing);
       name != std::string_view::npos && name >= limit;
       name = name == 0 ? std::string_view::npos : text.rfind(macro_prefix, name - 1)) {
    if (name > 0 && identifier_char(text[name - 1])) continue;
    const std::optional<std::size_t> open = call_parenthesis(text, name);
    if (!open || closing_of(text, *open) != closing) continue;
    const std::size_t line_start = text.rfind('\n', name);
    FailurePlace start = end;
    start.line = static_cast<unsigned>(
        1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(name), '\n'));
    start.column =
        static_cast<unsigned>(line_start == std::string_view::npos ? name + 1 : name - line_start);
    return start;
  }
  return end;
}

}  // namespace vesk::rt
