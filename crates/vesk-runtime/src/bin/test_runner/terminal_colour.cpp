// Reads set-foreground, the colour count and the reset sequence from the
// terminal-capability database through ncurses' tinfo.
#include "test_runner/terminal_colour.hpp"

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

}  // namespace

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
      palette.set_foreground_[colour] = sequence;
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
