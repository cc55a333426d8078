// Reading back from a closing parenthesis: each `VESK_...(` before it, nearest
// first, is followed forwards (literals and comments skipped) until its own
// parenthesis closes; the one that closes at the position is the call. Files
// are read once and kept, with where their lines start: this runs as
// failures are reported, and once per test as a table is made.
#include "rt/failures/macro_call_start.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::rt {
namespace {

constexpr std::string_view macro_prefix = "VESK_";
// How far back a call may begin: a call longer than this is left as it is.
constexpr std::size_t farthest_start = 64 * 1024;

// A source file as read, with where each of its lines starts.
struct SourceFile {
  std::string text;
  std::vector<std::size_t> line_starts;
};

// The whole of the file at `path`, read with the system's calls: the C++
// file streams would bring their locale machinery into every program's
// start, though most runs never read a source file.
std::optional<std::string> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

std::shared_ptr<const SourceFile> source_file(std::string_view path) {
  static std::mutex mutex;
  static auto* read = new std::map<std::string, std::shared_ptr<const SourceFile>, std::less<>>;
  const std::lock_guard lock(mutex);
  if (const auto found = read->find(path); found != read->end()) return found->second;
  std::shared_ptr<SourceFile> file;
  if (std::optional<std::string> text = read_whole_file(std::string(path))) {
    file = std::make_shared<SourceFile>();
    file->text = std::move(*text);
    file->line_starts.push_back(0);
    for (std::size_t at = file->text.find('\n'); at != std::string::npos;
         at = file->text.find('\n', at + 1)) {
      file->line_starts.push_back(at + 1);
    }
  }
  read->emplace(std::string(path), file);
  return file;
}

// The offset of 1-based `line` and `column` in `file`.
std::optional<std::size_t> offset_of(const SourceFile& file, unsigned line, unsigned column) {
  if (line == 0 || column == 0 || line > file.line_starts.size()) return std::nullopt;
  const std::size_t at = file.line_starts[line - 1] + column - 1;
  return at < file.text.size() ? std::optional(at) : std::nullopt;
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
  const std::shared_ptr<const SourceFile> source = source_file(end.file);
  if (source == nullptr) return end;
  const std::string_view text = source->text;
  const std::optional<std::size_t> closing = offset_of(*source, end.line, end.column);
  if (!closing || text[*closing] != ')') return end;
  const std::size_t limit = *closing > farthest_start ? *closing - farthest_start : 0;
  for (std::size_t name = text.rfind(macro_prefix, *closing);
       name != std::string_view::npos && name >= limit;
       name = name == 0 ? std::string_view::npos : text.rfind(macro_prefix, name - 1)) {
    if (name > 0 && identifier_char(text[name - 1])) continue;
    const std::optional<std::size_t> open = call_parenthesis(text, name);
    if (!open || closing_of(text, *open) != closing) continue;
    const auto line =
        std::upper_bound(source->line_starts.begin(), source->line_starts.end(), name);
    FailurePlace start = end;
    start.at_call_end = false;
    start.line = static_cast<unsigned>(line - source->line_starts.begin());
    start.column = static_cast<unsigned>(name - *(line - 1) + 1);
    return start;
  }
  return end;
}

}  // namespace vesk::rt
