// Fuzzes the JSON string escape: the result holds no raw control character or
// delete, and reading the escapes back gives the input again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "test_runner/serial/json_escape.hpp"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  std::abort();  // only lowercase digits are ever written
}

// Reads back the escapes the writer uses; anything else is a fault.
std::string unescape(std::string_view escaped) {
  std::string text;
  for (std::size_t at = 0; at < escaped.size(); ++at) {
    if (escaped[at] != '\\') {
      text.push_back(escaped[at]);
      continue;
    }
    if (++at == escaped.size()) std::abort();
    switch (escaped[at]) {
      case '"':
      case '\\':
        text.push_back(escaped[at]);
        break;
      case 'b':
        text.push_back('\b');
        break;
      case 't':
        text.push_back('\t');
        break;
      case 'n':
        text.push_back('\n');
        break;
      case 'f':
        text.push_back('\f');
        break;
      case 'r':
        text.push_back('\r');
        break;
      case 'u': {
        if (escaped.substr(at + 1, 2) != "00" || at + 4 >= escaped.size()) std::abort();
        text.push_back(
            static_cast<char>(hex_value(escaped[at + 3]) * 16 + hex_value(escaped[at + 4])));
        at += 4;
        break;
      }
      default:
        std::abort();
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string quoted;
  vesk::test_runner::append_json_string(quoted, input);

  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') std::abort();
  const std::string_view body = std::string_view(quoted).substr(1, quoted.size() - 2);
  for (std::size_t at = 0; at < body.size(); ++at) {
    const auto byte = static_cast<unsigned char>(body[at]);
    if (byte < 0x20 || byte == 0x7f) std::abort();
    // A quotation mark inside the value is always escaped.
    if (body[at] == '"') {
      std::size_t backslashes = 0;
      while (backslashes < at && body[at - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 0) std::abort();
    }
  }
  if (unescape(body) != input) std::abort();
  return 0;
}
