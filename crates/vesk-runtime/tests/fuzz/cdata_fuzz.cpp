// Fuzzes the CDATA transformation: the result is one line made only of CDATA
// sections and "&#xA;" references, no section holds "]]>", every character is
// one an XML document may hold, and reading it back (visible codes included)
// gives the captured text after lossy UTF-8 decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "test_runner/serial/cdata.hpp"
#include "test_runner/serial/utf8.hpp"
#include "xml_characters.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string cdata = vesk::test_runner::to_cdata(input);
  if (cdata.find('\n') != std::string::npos) std::abort();
  if (!vesk::fuzz::holds_only_xml_chars(cdata)) std::abort();

  constexpr std::string_view open = "<![CDATA[";
  constexpr std::string_view close = "]]>";
  constexpr std::string_view line_feed = "&#xA;";

  std::string text;
  const std::string_view rest(cdata);
  if (!rest.starts_with(open) || !rest.ends_with(close)) std::abort();
  std::size_t at = 0;
  while (at < rest.size()) {
    if (rest.substr(at, open.size()) == open) {
      const std::size_t end = rest.find(close, at + open.size());
      if (end == std::string_view::npos) std::abort();
      text.append(rest.substr(at + open.size(), end - at - open.size()));
      at = end + close.size();
    } else if (rest.substr(at, line_feed.size()) == line_feed) {
      text.push_back('\n');
      at += line_feed.size();
    } else {
      std::abort();
    }
  }
  if (vesk::fuzz::with_visible_codes_read_back(text) !=
      vesk::fuzz::with_visible_codes_read_back(vesk::test_runner::to_utf8_lossy(input))) {
    std::abort();
  }
  return 0;
}
