// Reads set-foreground, the colour count and the reset sequence from the
// terminal-capability database through ncurses' tinfo, without the padding
// instructions meant for slow serial terminals.
#include "test_runner/report/terminal_colour.hpp"

#include <unistd.h>

// term.h defines capability names as macros; keep it to this file.
#include <curses.h>
#include <term.h>

namespace vesk::test_runner {
namespace {

// tigetstr answers (char*)-1 for a name that is no string capability.
std::string string_capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Length of the padding instruction at the start of `text`, or 0 when there
// is none: "$<", a delay in milliseconds (digits with an optional fraction),
// the suffixes "*" and "/" in any order, then ">".
std::size_t padding_length(std::string_view text) {
  if (!text.starts_with("$<")) return 0;
  std::size_t at = 2;
  std::size_t digits = 0;
  for (; at < text.size() && is_digit(text[at]); ++at) ++digits;
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && is_digit(text[at]); ++at) ++digits;
  }
  if (digits == 0) return 0;
  bool proportional = false;
  bool mandatory = false;
  for (; at < text.size(); ++at) {
    if (text[at] == '*' && !proportional) {
      proportional = true;
    } else if (text[at] == '/' && !mandatory) {
      mandatory = true;
    } else {
      break;
    }
  }
  return at < text.size() && text[at] == '>' ? at + 1 : 0;
}

}  // namespace

std::string without_padding(std::string_view capability) {
  std::string text;
  text.reserve(capability.size());
  for (std::size_t at = 0; at < capability.size();) {
    if (const std::size_t padding = padding_length(capability.substr(at))) {
      at += padding;
    } else {
      text.push_back(capability[at]);
      ++at;
    }
  }
  return text;
}

Palette Palette::from_terminal(const std::optional<std::string>& term) {
  if (!term || term->empty()) return Palette();
  int status = 0;
  if (setupterm(term->c_str(), STDOUT_FILENO, &status) != OK || status != 1) return Palette();

  Palette palette;
  palette.enabled_ = true;
  const int max_colours = tigetnum("colors");
  const std::string setaf = string_capability("setaf");
  for (int colour : {1, 2, 3, 6}) {
    // A terminal with no more colours than the number cannot show it.
    if (setaf.empty() || max_colours <= colour) continue;
    if (const char* sequence = tiparm(setaf.c_str(), colour)) {
      palette.set_foreground_[colour] = without_padding(sequence);
    }
  }
  palette.reset_ = string_capability("sgr0");
  if (palette.reset_.empty()) {
    const std::string sgr = string_capability("sgr");
    if (!sgr.empty()) {
      if (const char* sequence = tiparm(sgr.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0)) {
        palette.reset_ = sequence;
      }
    }
  }
  if (palette.reset_.empty()) palette.reset_ = string_capability("op");
  palette.reset_ = without_padding(palette.reset_);
  del_curterm(cur_term);
  return palette;
}

Palette Palette::from_sequences(int max_colours, std::string red, std::string green,
                                std::string yellow, std::string cyan, std::string reset) {
  Palette palette;
  palette.enabled_ = true;
  if (max_colours > 1) palette.set_foreground_[1] = std::move(red);
  if (max_colours > 2) palette.set_foreground_[2] = std::move(green);
  if (max_colours > 3) palette.set_foreground_[3] = std::move(yellow);
  if (max_colours > 6) palette.set_foreground_[6] = std::move(cyan);
  palette.reset_ = std::move(reset);
  return palette;
}

std::string Palette::paint(std::string_view text, Colour colour) const {
  if (!enabled_) return std::string(text);
  std::string painted = set_foreground_[static_cast<int>(colour)];
  painted.append(text).append(reset_);
  return painted;
}

}  // namespace vesk::test_runner
