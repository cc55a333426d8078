// Colour sequences from the terminal description named by TERM.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::test_runner {

enum class Colour : std::uint8_t { red = 1, green = 2, yellow = 3, cyan = 6 };

/// The sequences a report wraps coloured words in. A default-made palette
/// colours nothing.
class Palette {
 public:
  Palette() = default;

  /// Reads the description of terminal `term` from the terminal-capability
  /// database; without one (or with `term` unset), colours nothing.
  static Palette from_terminal(const std::optional<std::string>& term);

  /// Builds a palette from known sequences (tests use this).
  static Palette from_sequences(int max_colours, std::string set_foreground_red,
                                std::string set_foreground_green, std::string set_foreground_yellow,
                                std::string set_foreground_cyan, std::string reset);

  bool enabled() const { return enabled_; }

  /// `text` wrapped in the colour and the reset; `text` alone when disabled.
  std::string paint(std::string_view text, Colour colour) const;

 private:
  bool enabled_ = false;
  std::string set_foreground_[7];  // indexed by colour number; empty when unsupported
  std::string reset_;
};

/// `capability` with every padding instruction ("$<5>", "$<2.5*/>") taken
/// out. Padding makes a slow serial terminal wait; written to an emulator, a
/// pipe or a log it would only show up as text. A "$<" that does not open a
/// well-formed instruction is kept as it is.
std::string without_padding(std::string_view capability);

}  // namespace vesk::test_runner
