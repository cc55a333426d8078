// The attribute escape: what would end the value or start markup, the white
// space a parser would otherwise normalise, and what no document may hold.
#include "test_runner/serial/xml_escape.hpp"

#include "test_runner/serial/utf8.hpp"

#include <charconv>
#include <cstdint>

namespace vesk::test_runner {
namespace {

void append_visible_code(std::string& out, std::uint32_t code) {
  char digits[8];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, code, 16);
  out.append("\\u{").append(digits, end).append("}");
}

}  // namespace

std::size_t append_unrepresentable_in_xml(std::string& out, std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = static_cast<std::uint8_t>(text[0]);
  if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
    append_visible_code(out, byte);
    return 1;
  }
  // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
  if (byte == 0xEF && text.size() >= 3 && text[1] == '\xBF' &&
      (text[2] == '\xBE' || text[2] == '\xBF')) {
    append_visible_code(out, text[2] == '\xBE' ? 0xFFFE : 0xFFFF);
    return 3;
  }
  return 0;
}

void append_xml_attribute(std::string& out, std::string_view bytes) {
  // A test name or failure message need not be UTF-8; a document with a byte
  // that is not would be refused whole by its reader.
  std::string decoded;
  std::string_view text = bytes;
  if (!is_valid_utf8(bytes)) {
    decoded = to_utf8_lossy(bytes);
    text = decoded;
  }
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    switch (c) {
      case '&':
        out.append("&amp;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '"':
        out.append("&quot;");
        break;
      case '\n':
        out.append("&#xA;");
        break;
      case '\t':
        out.append("&#9;");
        break;
      case '\r':
        out.append("&#xD;");
        break;
      default:
        if (const std::size_t taken = append_unrepresentable_in_xml(out, text.substr(at))) {
          at += taken;
          continue;
        }
        out.push_back(c);
    }
    ++at;
  }
}

}  // namespace vesk::test_runner
