// Attributes and captured output of the junit documents.
#include "test_runner/formats/junit_pieces.hpp"

#include "test_runner/serial/cdata.hpp"
#include "test_runner/serial/number_format.hpp"
#include "test_runner/serial/xml_escape.hpp"

namespace vesk::test_runner {

// Appends junit fragments to the caller's string, so the order of calls is the order in the
// document. An attribute brings its own leading space and can directly follow an element name or
// another attribute; names are copied without escaping.
void append_junit_attribute(std::string& out, std::string_view name, std::string_view value) {
  out.append(" ").append(name).append("=\"");
  append_xml_attribute(out, value);
  out.append("\"");
}

void append_junit_count(std::string& out, std::string_view name, std::uint64_t value) {
  out.append(" ").append(name).append("=\"");
  append_decimal(out, value);
  out.append("\"");
}

void append_junit_system_out(std::string& out, std::string_view captured) {
  out.append("<system-out>");
  append_cdata(out, captured);
  out.append("</system-out>");
}

}  // namespace vesk::test_runner
