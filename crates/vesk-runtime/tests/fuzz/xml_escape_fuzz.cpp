// Fuzzes the XML attribute escape: no raw "<", quotation mark or line feed is
// left, every "&" starts one of the written references, and reading the
// references back gives the input again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "test_runner/serial/xml_escape.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string escaped;
  vesk::test_runner::append_xml_attribute(escaped, input);

  constexpr struct {
    std::string_view reference;
    char character;
  } references[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&quot;", '"'}, {"&#xA;", '\n'}};

  std::string text;
  const std::string_view rest(escaped);
  for (std::size_t at = 0; at < rest.size();) {
    const char c = rest[at];
    if (c == '<' || c == '"' || c == '\n') std::abort();
    if (c != '&') {
      text.push_back(c);
      ++at;
      continue;
    }
    bool known = false;
    for (const auto& entry : references) {
      if (rest.substr(at, entry.reference.size()) == entry.reference) {
        text.push_back(entry.character);
        at += entry.reference.size();
        known = true;
        break;
      }
    }
    if (!known) std::abort();
  }
  if (text != input) std::abort();
  return 0;
}
