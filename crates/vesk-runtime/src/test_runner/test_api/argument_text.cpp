// Splitting a macro's argument text at its top-level commas.
#include "test_runner/test_api/argument_text.hpp"

#include <cctype>

namespace vesk::test_runner {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

bool is_identifier_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The positions of the top-level commas. With `angles`, a `<` right after a
// name opens a template argument list that a later `>` closes.
std::vector<std::size_t> top_level_commas(std::string_view text, bool angles) {
  std::vector<std::size_t> commas;
  std::vector<char> open;  // the closing character of each open bracket
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      // Skip the literal; a backslash escapes the next character.
      for (++i; i < text.size() && text[i] != c; ++i) {
        if (text[i] == '\\') ++i;
      }
      continue;
    }
    switch (c) {
      case '(':
        open.push_back(')');
        break;
      case '[':
        open.push_back(']');
        break;
      case '{':
        open.push_back('}');
        break;
      case ')':
      case ']':
      case '}':
        while (!open.empty() && open.back() == '>') open.pop_back();
        if (!open.empty()) open.pop_back();
        break;
      case '<':
        if (angles && i > 0 && is_identifier_character(text[i - 1]) &&
            (i + 1 >= text.size() || (text[i + 1] != '<' && text[i + 1] != '='))) {
          open.push_back('>');
        }
        break;
      case '>':
        if (!open.empty() && open.back() == '>') open.pop_back();
        break;
      case ',':
        if (open.empty()) commas.push_back(i);
        break;
      default:
        break;
    }
  }
  return commas;
}

std::vector<std::string_view> pieces(std::string_view text,
                                     const std::vector<std::size_t>& commas) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  for (const std::size_t comma : commas) {
    result.push_back(trimmed(text.substr(start, comma - start)));
    start = comma + 1;
  }
  result.push_back(trimmed(text.substr(start)));
  return result;
}

}  // namespace

std::optional<std::vector<std::string_view>> split_arguments(std::string_view text,
                                                             std::size_t count) {
  for (const bool angles : {false, true}) {
    const std::vector<std::size_t> commas = top_level_commas(text, angles);
    if (commas.size() + 1 == count) return pieces(text, commas);
  }
  return std::nullopt;
}

std::string_view without_last_argument(std::string_view text) {
  const std::vector<std::size_t> commas = top_level_commas(text, false);
  if (commas.empty()) return trimmed(text);
  return trimmed(text.substr(0, commas.back()));
}

}  // namespace vesk::test_runner
