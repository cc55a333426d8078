// Splitting a macro's argument text at its top-level commas.
#include "test_runner/test_api/argument_text.hpp"

#include <cctype>

namespace vesk::test_runner {
namespace {

// Examines the source text of macro arguments by scanning characters, not by parsing C++. One
// bracket-aware scan finds the top-level commas, from which the text is split or loses its last
// argument; a second scan looks for comparisons and looser operators outside brackets. The pieces
// returned are views into the caller's text, so that text must outlive them.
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
  // The cast is needed because isalnum is undefined for negative values other than EOF.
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
        // Angle entries above the bracket are dropped first, since a `<` still open here was a
        // less-than: in `(a<b), c` the comma counts as top-level again.
        if (!open.empty()) open.pop_back();
        break;
      case '<':
        // The name must touch the `<`, so `a < b` opens nothing even with `angles` on, and neither
        // do `<<` and `<=`.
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

// The position of the '>' that closes a template argument list opened by the
// '<' at `open`, or npos when none does.
std::size_t template_close(std::string_view text, std::size_t open) {
  int angles = 0;
  int brackets = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '[' || c == '{') ++brackets;
    if (c == ')' || c == ']' || c == '}') {
      // An enclosing bracket ends before any `>` was found, so the `<` opened no list.
      if (--brackets < 0) return std::string_view::npos;
    }
    // Angle brackets inside other brackets do not count: in `f<(a > b)>` only the last `>` closes
    // the list.
    if (brackets > 0) continue;
    if (c == '<') ++angles;
    if (c == '>' && --angles == 0) return i;
  }
  return std::string_view::npos;
}

std::vector<std::string_view> pieces(std::string_view text,
                                     const std::vector<std::size_t>& commas) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  for (const std::size_t comma : commas) {
    result.push_back(trimmed(text.substr(start, comma - start)));
    start = comma + 1;
  }
  // There is one more piece than there are commas, so empty text gives a single empty piece.
  result.push_back(trimmed(text.substr(start)));
  return result;
}

}  // namespace

std::optional<std::vector<std::string_view>> split_arguments(std::string_view text,
                                                             std::size_t count) {
  // Commas are first counted with `<` as an ordinary character, and template lists are tried only
  // if that misses `count`. For `std::pair<int, int>{}, x` and a count of 2, the first pass finds
  // three pieces and the second finds two.
  for (const bool angles : {false, true}) {
    const std::vector<std::size_t> commas = top_level_commas(text, angles);
    if (commas.size() + 1 == count) return pieces(text, commas);
  }
  return std::nullopt;
}

// Answers true at the first comparison, assignment, conditional, bitwise or logical operator
// outside brackets, so `a == b` gives true while `a + b` and `(a == b)` give false.
bool binds_looser_than_comparison(std::string_view text) {
  int depth = 0;
  char before = ' ';  // the last character that is not a space, at any depth
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '"' || c == '\'') {
      for (++i; i < text.size() && text[i] != c; ++i) {
        if (text[i] == '\\') ++i;
      }
      // The closing quote stands for the literal as an operand, so an `&` after it is taken as
      // binary.
      before = c;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (depth == 0) {
      switch (c) {
        case '<':
          // In `<<=` the `=` is met on the next step and answers true.
          if (next == '<') {
            ++i;  // a shift
            break;
          }
          // A `<` after a name is skipped as a template list only if a matching `>` exists:
          // `f<int>(x)` goes on after the `>`, while `a < b` finds none and counts as a
          // comparison.
          if (is_identifier_character(before) && next != '=') {
            const std::size_t close = template_close(text, i);
            if (close != std::string_view::npos) {
              i = close;
              break;
            }
          }
          return true;
        case '>':
          // `>>=` is an assignment, so it is not skipped as a shift and answers true below.
          if (next == '>' && text.substr(i + 1, 2) != ">=") {
            ++i;  // a shift
            break;
          }
          if (before == '-') break;  // ->
          return true;
        case '=':
        case '?':
        case '|':
        case '^':
          return true;
        case '!':
          if (next == '=') return true;
          break;
        case '&':
          // A binary `&` or `&&` follows an operand; a unary one does not.
          if (is_identifier_character(before) || before == ')' || before == ']' || before == '}' ||
              before == '"' || before == '\'') {
            return true;
          }
          break;
        default:
          break;
      }
    }
    // Reads `text[i]` and not `c`, because the shift and template cases have moved `i` to the last
    // character they consumed.
    if (!std::isspace(static_cast<unsigned char>(c))) before = text[i];
  }
  return false;
}

// Cuts at the last top-level comma, so `a, f(b, c)` gives `a`; text without such a comma comes
// back whole, trimmed.
std::string_view without_last_argument(std::string_view text) {
  const std::vector<std::size_t> commas = top_level_commas(text, false);
  if (commas.empty()) return trimmed(text);
  return trimmed(text.substr(0, commas.back()));
}

}  // namespace vesk::test_runner
