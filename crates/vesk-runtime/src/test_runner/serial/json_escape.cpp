// The JSON escape table, one byte at a time.
#include "test_runner/serial/json_escape.hpp"

namespace vesk::test_runner {

// Escapes text byte by byte for a JSON string, using the short escapes where there is one and a
// four-digit code for other control bytes; the string writer only puts quotes around the result.
void append_json_escaped(std::string& out, std::string_view text) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  for (char c : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and pass the `< 0x20` test
    // below.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out.append("\\u00");
          out.push_back(hex_digits[byte >> 4]);
          out.push_back(hex_digits[byte & 0xf]);
        } else {
          out.push_back(c);
        }
    }
  }
}

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  append_json_escaped(out, text);
  out.push_back('"');
}

}  // namespace vesk::test_runner
