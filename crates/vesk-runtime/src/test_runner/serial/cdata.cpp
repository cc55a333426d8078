// The CDATA transformation in one left-to-right pass. "]]>" and "<?" share no
// character, and none of the replacements forms either of them or holds a line
// feed, so one pass gives what the replacements applied one after another give.
// The characters no XML document may hold are none of "]", ">", "<", "?" or
// the line feed, so turning them into visible text fits in the same pass.
#include "test_runner/serial/cdata.hpp"

#include "test_runner/serial/utf8.hpp"
#include "test_runner/serial/xml_escape.hpp"

namespace vesk::test_runner {
namespace {

constexpr std::string_view open_section = "<![CDATA[";
constexpr std::string_view close_section = "]]>";

}  // namespace

void append_cdata(std::string& out, std::string_view captured) {
  const std::string text = to_utf8_lossy(captured);
  const std::string_view rest(text);

  out.append(open_section);
  // After a line feed the next section is opened only once it gets content
  // (or at the end), so no empty section stands between two line feeds. Only
  // sections this code opened are ever dropped: captured text that itself
  // reads "<![CDATA[" just before a line feed is kept.
  bool section_pending = false;
  const auto open_if_pending = [&] {
    if (section_pending) out.append(open_section);
    section_pending = false;
  };

  for (std::size_t at = 0; at < rest.size();) {
    if (rest.compare(at, 3, "]]>") == 0) {
      open_if_pending();
      out.append("]]]]><![CDATA[>");
      at += 3;
    } else if (rest.compare(at, 2, "<?") == 0) {
      open_if_pending();
      out.append("<]]><![CDATA[?");
      at += 2;
    } else if (rest[at] == '\n') {
      if (!section_pending) out.append(close_section);
      out.append("&#xA;");
      section_pending = true;
      ++at;
    } else {
      open_if_pending();
      if (const std::size_t taken = append_unrepresentable_in_xml(out, rest.substr(at))) {
        at += taken;
      } else {
        out.push_back(rest[at]);
        ++at;
      }
    }
  }
  open_if_pending();
  out.append(close_section);
}

std::string to_cdata(std::string_view captured) {
  std::string text;
  append_cdata(text, captured);
  return text;
}

}  // namespace vesk::test_runner
