// XML attribute values of the junit document, and the visible form of the
// characters an XML 1.0 document cannot hold at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::test_runner {

/// Appends `text` as the value of an attribute in double quotes (without the
/// quotes): "&" as "&amp;", "<" as "&lt;", the quotation mark as "&quot;", a
/// line feed as "&#xA;" so the document stays on one line, a tab as "&#9;"
/// and a carriage return as "&#xD;" so a parser keeps them, and every
/// character XML 1.0 cannot hold as its visible text (see
/// `append_unrepresentable_in_xml`). Bytes that are not UTF-8 are read
/// first with each invalid sequence replaced by U+FFFD. Every other character
/// is copied unchanged.
void append_xml_attribute(std::string& out, std::string_view bytes);

/// When `text` starts with a character XML 1.0 cannot hold, not even as a
/// reference (U+0000 to U+001F other than tab, line feed and carriage
/// return; U+FFFE and U+FFFF in UTF-8), appends it as the text "\u{X}", X
/// its code in lower-case hexadecimal without leading zeros, and returns the
/// number of bytes it took in `text`. Otherwise appends nothing and returns 0.
std::size_t append_unrepresentable_in_xml(std::string& out, std::string_view text);

}  // namespace vesk::test_runner
