// Quoting texts for failure messages.
#include "test_runner/serial/quoted.hpp"

#include <charconv>

namespace vesk::test_runner {

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\0':
        out.append("\\0");
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
          char hex[4];
          auto [end, ec] = std::to_chars(hex, hex + sizeof hex, byte, 16);
          // A pointer and a length: GCC 12 at -O3 warns wrongly of overlap
          // (-Wrestrict) when the string appends an iterator pair.
          out.append("\\u{").append(hex, static_cast<std::size_t>(end - hex)).append("}");
        } else {
          out.push_back(c);
        }
      }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace vesk::test_runner
