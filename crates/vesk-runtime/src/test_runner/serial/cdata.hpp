// Captured output as CDATA inside the one-line junit document.
#pragma once

#include <string>
#include <string_view>

namespace vesk::test_runner {

/// Appends `captured` as CDATA. The bytes are read as UTF-8 with each invalid
/// sequence replaced by U+FFFD; then every "]]>" becomes
/// "]]]]><![CDATA[>", every "<?" becomes "<]]><![CDATA[?" and every line
/// feed closes the section, is written as "&#xA;" and opens a new one. Every
/// character XML 1.0 cannot hold becomes visible text ("\u{1b}" for ESC, as
/// `append_unrepresentable_in_xml` writes it). A
/// section left empty between two line feeds is not written at all; the
/// first and the last section always are. So "x\n" gives
/// "<![CDATA[x]]>&#xA;<![CDATA[]]>".
void append_cdata(std::string& out, std::string_view captured);

/// `append_cdata` into a new string.
std::string to_cdata(std::string_view captured);

}  // namespace vesk::test_runner
