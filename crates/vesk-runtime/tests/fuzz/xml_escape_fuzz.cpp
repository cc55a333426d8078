// Fuzzes the XML attribute escape: no raw "<", quotation mark, line feed, tab
// or carriage return is left, every "&" starts one of the written references,
// only characters an XML document may hold come out, and reading the
// references and the visible codes back gives the input again, read as UTF-8
// with U+FFFD for what is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "test_runner/serial/utf8.hpp"
#include "test_runner/serial/xml_escape.hpp"
#include "xml_characters.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string escaped;
  vesk::test_runner::append_xml_attribute(escaped, input);

  if (!vesk::fuzz::holds_only_xml_chars(escaped)) std::abort();

  constexpr struct {
    std::string_view reference;
    char character;
  } references[] = {{"&amp;", '&'},  {"&lt;", '<'},  {"&quot;", '"'},
                    {"&#xA;", '\n'}, {"&#9;", '\t'}, {"&#xD;", '\r'}};

  std::string text;
  const std::string_view rest(escaped);
  for (std::size_t at = 0; at < rest.size();) {
    const char c = rest[at];
    if (c == '<' || c == '"' || c == '\n' || c == '\t' || c == '\r') std::abort();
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
  if (vesk::fuzz::with_visible_codes_read_back(text) !=
      vesk::fuzz::with_visible_codes_read_back(vesk::test_runner::to_utf8_lossy(input))) {
    std::abort();
  }
  return 0;
}
