// What the fuzz targets of the XML serialisers check their output against:
// the characters an XML 1.0 document may hold, and the visible text that
// stands for the ones it may not.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::fuzz {

/// The code of the UTF-8 sequence at `at` and its length; length 0 when the
/// bytes there are not a well-formed sequence.
inline std::size_t decode_utf8(std::string_view text, std::size_t at, std::uint32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  std::uint32_t min = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

/// XML 1.0's Char production.
inline bool is_xml_char(std::uint32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

/// Whether `text` is UTF-8 made only of characters an XML document may hold.
inline bool holds_only_xml_chars(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t code = 0;
    const std::size_t length = decode_utf8(text, at, code);
    if (length == 0 || !is_xml_char(code)) return false;
    at += length;
  }
  return true;
}

inline void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else {
    // Only U+FFFE and U+FFFF are read back above U+007F.
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

/// `text` with every "\u{X}" that names a character XML cannot hold, in the
/// written form (lower-case hexadecimal, no leading zeros), turned back into
/// that character. Applied to both the input and the read-back output, it
/// makes them comparable without reading literal "\u{..}" text apart.
inline std::string with_visible_codes_read_back(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at, 3) == "\\u{") {
      const std::size_t close = text.find('}', at + 3);
      if (close != std::string_view::npos && close - at - 3 <= 4) {
        const std::string_view digits = text.substr(at + 3, close - at - 3);
        std::uint32_t code = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), code, 16);
        char canonical[8];
        const auto written = std::to_chars(canonical, canonical + sizeof canonical, code, 16);
        const bool unholdable = !is_xml_char(code) && (code < 0x20 || code >= 0xFFFE);
        if (error == std::errc() && end == digits.data() + digits.size() && unholdable &&
            std::string_view(canonical, written.ptr) == digits) {
          append_utf8(out, code);
          at = close + 1;
          continue;
        }
      }
    }
    out.push_back(text[at]);
    ++at;
  }
  return out;
}

}  // namespace vesk::fuzz
