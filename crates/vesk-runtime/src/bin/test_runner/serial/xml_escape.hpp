// XML attribute values of the junit document.
#pragma once

#include <string>
#include <string_view>

namespace vesk::test_runner {

/// Appends `text` as the value of an attribute in double quotes (without the
/// quotes): "&" as "&amp;", "<" as "&lt;", the quotation mark as "&quot;",
/// and a line feed as "&#xA;" so the document stays on one line. Every other
/// byte is copied unchanged.
void append_xml_attribute(std::string& out, std::string_view text);

}  // namespace vesk::test_runner
