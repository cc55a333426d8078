// Writing the tags of listed tests to their file.
#include "test_runner/report/tag_listing.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "rt/output/print.hpp"

namespace vesk::test_runner {
namespace {

// "%" is itself encoded, so different texts never share an encoding: "a;" becomes "a%3B", while a
// literal "a%3B" becomes "a%253B".
void append_encoded(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\\':
        out += "%5C";
        break;
      case ';':
        out += "%3B";
        break;
      case '[':
        out += "%5B";
        break;
      case ']':
        out += "%5D";
        break;
      case '\t':
        out += "%09";
        break;
      case '\n':
        out += "%0A";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

std::string tag_listing(std::span<const TestEntry> tests) {
  std::string text;
  for (const TestEntry& entry : tests) {
    if (entry.tags.empty()) continue;
    append_encoded(text, entry.name);
    // The table was checked: the tags are "[tag]" groups.
    std::string_view rest = entry.tags;
    while (!rest.empty()) {
      // For "[a][b;c]", close is 2, so "a" is written and three characters are dropped; "[b;c]"
      // then gives "b%3Bc". Each group must have its "]": without one, close + 1 wraps to 0, rest
      // never shrinks and the loop does not end.
      const std::size_t close = rest.find(']');
      text += '\t';
      append_encoded(text, rest.substr(1, close - 1));
      rest.remove_prefix(close + 1);
    }
    text += '\n';
  }
  return text;
}

int write_tag_listing(const std::string& path, std::span<const TestEntry> tests) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = rt::write_all(fd, tag_listing(tests));
  // The descriptor is closed even after a failed write, whose error is kept over one from close.
  // As opening truncated the file, a failure does not bring its earlier text back.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace vesk::test_runner
