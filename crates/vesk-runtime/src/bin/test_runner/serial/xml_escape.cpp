// The attribute escape: only what would end the value or start markup, plus
// the line feed.
#include "test_runner/serial/xml_escape.hpp"

namespace vesk::test_runner {

void append_xml_attribute(std::string& out, std::string_view text) {
  for (char c : text) {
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
      default:
        out.push_back(c);
    }
  }
}

}  // namespace vesk::test_runner
