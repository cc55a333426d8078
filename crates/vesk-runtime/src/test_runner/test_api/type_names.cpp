// Type names as people write them, from the compilers' spelling of a
// template's signature: typed tests are named after their types.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>
#include <vesk/typed.hpp>

namespace vesk::detail {
namespace {

bool is_word_character(char c) {
  // The cast matters where char is signed: isalnum is undefined for negative values other than
  // EOF.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The type in "... [with T = TYPE]" (GCC) or "... [T = TYPE]" (clang).
std::string_view spelled_type(std::string_view signature) {
  // Guards the call to `back()` below, which needs at least one character.
  if (signature.empty()) return signature;
  for (const std::string_view opening :
       {std::string_view("[with T = "), std::string_view("[T = ")}) {
    const std::size_t at = signature.find(opening);
    if (at == std::string_view::npos || signature.back() != ']') continue;
    const std::size_t start = at + opening.size();
    // Only the final ']' is cut, so brackets of the type itself stay: "[T = int[3]]" gives
    // "int[3]".
    return signature.substr(start, signature.size() - 1 - start);
  }
  // Text that is no signature passes unchanged, which lets current_exception_text hand in a bare
  // type name.
  return signature;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    // Continues after the replacement, so text just put in is never searched again.
    at += to.size();
  }
}

// Replaces `from` where it stands as whole words.
void replace_words(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    const std::size_t end = at + from.size();
    const bool whole = (at == 0 || !is_word_character(text[at - 1])) &&
                       (end == text.size() || !is_word_character(text[end]));
    if (!whole) {
      // Moves one character on, not past the whole match, since a match on whole words may begin
      // inside this one.
      ++at;
      continue;
    }
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// One spelling of the integer types and of spaces around declarators,
// whichever compiler wrote them.
std::string normalised(std::string_view spelling) {
  std::string text(spelling);
  // The library's own namespaces: inline ones, and the checked containers
  // of libstdc++'s debug mode.
  for (const std::string_view inner : {"std::__cxx11::", "std::__1::", "std::__debug::"}) {
    // The tables further down know the templates by their plain `std::` names, so
    // "std::__cxx11::basic_string" has to become "std::basic_string" first.
    replace_all(text, inner, "std::");
  }
  // Both compilers' spellings read as the demangler and value reports write them.
  constexpr std::string_view anonymous = "(anonymous namespace)";
  replace_all(text, "{anonymous}", anonymous);
  // The order matters: were "long unsigned int" replaced first, "long long unsigned int" would
  // turn into "long unsigned long".
  constexpr std::array<std::pair<std::string_view, std::string_view>, 6> integers = {{
      {"long long unsigned int", "unsigned long long"},
      {"long unsigned int", "unsigned long"},
      {"short unsigned int", "unsigned short"},
      {"long long int", "long long"},
      {"long int", "long"},
      {"short int", "short"},
  }};
  for (const auto& [from, to] : integers) replace_words(text, from, to);

  std::string spaced;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' && i + 1 < text.size() && i > 0) {
      const char next = text[i + 1];
      const char before = text[i - 1];
      // "char *" and "int [3]" as "char*" and "int[3]"; "int (std::string)"
      // as "int(std::string)", but "int (*)(long)" as written.
      if (next == '*' || next == '&' || next == '[') continue;
      // A space before "(anonymous namespace)" is kept, as in "const (anonymous namespace)::T",
      // because that parenthesis opens a name and not a parameter list.
      if (next == '(' && (is_word_character(before) || before == '>') && i + 2 < text.size() &&
          text[i + 2] != '*' && text[i + 2] != '&' &&
          text.compare(i + 1, anonymous.size(), anonymous) != 0) {
        continue;
      }
    }
    spaced.push_back(c);
    // "char *const" as "char* const".
    if (c == '*' && i + 1 < text.size() && is_word_character(text[i + 1])) spaced.push_back(' ');
  }
  return spaced;
}

// The position of the '>' that closes the '<' at `open`.
std::size_t closing_angle(std::string_view text, std::size_t open) {
  // `text[open]` must be '<'. Angle brackets inside parentheses or square brackets are passed
  // over, so in "std::function<void(std::vector<int>)>" the '>' of the vector is not counted and
  // the last one is returned. The result is npos when nothing closes the list.
  int angles = 0;
  int brackets = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '[') ++brackets;
    if (c == ')' || c == ']') --brackets;
    if (brackets > 0) continue;
    if (c == '<') ++angles;
    if (c == '>' && --angles == 0) return i;
  }
  return std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> split_arguments(std::string_view list) {
  // The text holds types, so angle brackets always nest here, unlike in the splitting of macro
  // arguments. The views point into `list` and must not outlive it.
  std::vector<std::string_view> arguments;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (c == '<' || c == '(' || c == '[') ++depth;
    if (c == '>' || c == ')' || c == ']') --depth;
    if (c == ',' && depth == 0) {
      arguments.push_back(trimmed(list.substr(start, i - start)));
      start = i + 1;
    }
  }
  // Added even when empty, so the result has at least one element: the list of "std::tuple<>"
  // gives one empty argument. parameters_of relies on this when it reads `args[0]`.
  arguments.push_back(trimmed(list.substr(start)));
  return arguments;
}

// This spacing, ", " between arguments and none before '>', is the one the defaults and aliases
// are written in. Building each list anew turns a compiler's "> >" into ">>", so that plain string
// comparison works.
std::string template_id(std::string_view name, const std::vector<std::string>& arguments) {
  std::string text(name);
  text.push_back('<');
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text.append(", ");
    text.append(arguments[i]);
  }
  text.push_back('>');
  return text;
}

std::string const_of(const std::string& type) {
  // Matches how normalised leaves a constant key: "const int", but "char* const" for a pointer.
  return !type.empty() && type.back() == '*' ? type + " const" : "const " + type;
}

// The arguments of a standard template: how many must be given, and what
// each of the others is when it is not given (from the earlier ones).
struct Parameters {
  std::size_t required = 0;
  std::vector<std::string> defaults;  ///< from position `required` on
};

// `args` must not be empty and must already be simplified, since the defaults are built from their
// short spellings. For a map from `std::string` to `int`, the last default is
// "std::allocator<std::pair<const std::string, int>>", just what simplifying the written allocator
// gives.
Parameters parameters_of(std::string_view name, const std::vector<std::string>& args) {
  const std::string& first = args[0];
  const std::string second = args.size() > 1 ? args[1] : std::string();
  const std::string allocator = "std::allocator<" + first + ">";
  const std::string pair_allocator =
      "std::allocator<std::pair<" + const_of(first) + ", " + second + ">>";
  if (name == "std::vector" || name == "std::deque" || name == "std::list" ||
      name == "std::forward_list") {
    return {1, {allocator}};
  }
  if (name == "std::set" || name == "std::multiset") {
    return {1, {"std::less<" + first + ">", allocator}};
  }
  if (name == "std::map" || name == "std::multimap") {
    return {2, {"std::less<" + first + ">", pair_allocator}};
  }
  if (name == "std::unordered_set" || name == "std::unordered_multiset") {
    return {1, {"std::hash<" + first + ">", "std::equal_to<" + first + ">", allocator}};
  }
  if (name == "std::unordered_map" || name == "std::unordered_multimap") {
    return {2, {"std::hash<" + first + ">", "std::equal_to<" + first + ">", pair_allocator}};
  }
  if (name == "std::basic_string") return {1, {"std::char_traits<" + first + ">", allocator}};
  if (name == "std::basic_string_view") return {1, {"std::char_traits<" + first + ">"}};
  if (name == "std::unique_ptr") return {1, {"std::default_delete<" + first + ">"}};
  if (name == "std::stack" || name == "std::queue") return {1, {"std::deque<" + first + ">"}};
  if (name == "std::priority_queue") {
    return {1, {"std::vector<" + first + ">", "std::less<" + first + ">"}};
  }
  if (name == "std::chrono::duration") return {1, {"std::ratio<1>"}};
  // Turns "std::ratio<1, 1>" into "std::ratio<1>", the form in which the default period of a
  // duration is compared above.
  if (name == "std::ratio") return {1, {"1"}};
  // For any other template all arguments count as required, so none is dropped.
  return {args.size(), {}};
}

// The names of the standard library's aliases for some of its templates.
std::string_view alias_of(const std::string& type) {
  // The long forms must be spelled as simplified_template leaves them, without default arguments.
  // That is why seconds appear as "std::chrono::duration<long>", with no ratio.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> aliases = {{
      {"std::basic_string<char>", "std::string"},
      {"std::basic_string<wchar_t>", "std::wstring"},
      {"std::basic_string<char8_t>", "std::u8string"},
      {"std::basic_string<char16_t>", "std::u16string"},
      {"std::basic_string<char32_t>", "std::u32string"},
      {"std::basic_string_view<char>", "std::string_view"},
      {"std::basic_string_view<wchar_t>", "std::wstring_view"},
      {"std::basic_string_view<char8_t>", "std::u8string_view"},
      {"std::basic_string_view<char16_t>", "std::u16string_view"},
      {"std::basic_string_view<char32_t>", "std::u32string_view"},
      {"std::chrono::duration<long, std::ratio<1, 1000000000>>", "std::chrono::nanoseconds"},
      {"std::chrono::duration<long, std::ratio<1, 1000000>>", "std::chrono::microseconds"},
      {"std::chrono::duration<long, std::ratio<1, 1000>>", "std::chrono::milliseconds"},
      {"std::chrono::duration<long>", "std::chrono::seconds"},
      {"std::chrono::duration<long, std::ratio<60>>", "std::chrono::minutes"},
      {"std::chrono::duration<long, std::ratio<3600>>", "std::chrono::hours"},
  }};
  for (const auto& [long_form, alias] : aliases) {
    if (type == long_form) return alias;
  }
  return {};
}

// `name<arguments>` without the arguments that are the defaults, or its
// usual alias.
std::string simplified_template(std::string_view name, std::vector<std::string> arguments) {
  const Parameters parameters = parameters_of(name, arguments);
  // Works from the back and stops at the first argument that differs from its default, since an
  // earlier one cannot be left out while a later one stays. For "std::set<int, std::less<int>,
  // std::allocator<int>>" it compares with `defaults[1]`, then `defaults[0]`, and leaves
  // "std::set<int>". The second condition keeps the index in range when more arguments are given
  // than the table knows.
  while (arguments.size() > parameters.required &&
         arguments.size() <= parameters.required + parameters.defaults.size() &&
         arguments.back() == parameters.defaults[arguments.size() - 1 - parameters.required]) {
    arguments.pop_back();
  }
  std::string text = template_id(name, arguments);
  if (const std::string_view alias = alias_of(text); !alias.empty()) return std::string(alias);
  return text;
}

// Simplifies every template argument list of `text`, innermost first.
std::string simplified(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '<') {
      out.push_back(text[i]);
      continue;
    }
    const std::size_t close = closing_angle(text, i);
    // A '<' that nothing closes starts no argument list, so the rest is copied as it is.
    if (close == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    std::vector<std::string> arguments;
    for (const std::string_view argument : split_arguments(text.substr(i + 1, close - i - 1))) {
      arguments.push_back(simplified(argument));
    }
    // The template's name has already been copied to `out`: walk back over it, take it off and
    // write the simplified form in its place. In "const std::vector<int, std::allocator<int>>&"
    // the walk stops at the space, so "const " stays, and the '&' is copied after the list.
    std::size_t name_start = out.size();
    while (name_start > 0 &&
           (is_word_character(out[name_start - 1]) || out[name_start - 1] == ':')) {
      --name_start;
    }
    const std::string name = out.substr(name_start);
    out.resize(name_start);
    out.append(simplified_template(name, std::move(arguments)));
    i = close;
  }
  return out;
}

}  // namespace

std::string readable_type_name(std::string_view signature) {
  // Normalising must come before simplifying, which compares exact spellings. "[with T =
  // std::vector<long int, std::allocator<long int> >]" becomes "std::vector<long,
  // std::allocator<long> >" and then "std::vector<long>".
  return simplified(normalised(spelled_type(signature)));
}

}  // namespace vesk::detail
