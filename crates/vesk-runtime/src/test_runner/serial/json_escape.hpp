// JSON string values: the escape every string member of a json event goes through.
#pragma once

#include <string>
#include <string_view>

namespace vesk::test_runner {

/// Appends `text` escaped for use inside a JSON string: the quotation mark,
/// the backslash, the control characters and delete are escaped; every other
/// byte, including all of non-ASCII text, is copied unchanged.
void append_json_escaped(std::string& out, std::string_view text);

/// Appends `text` escaped and in double quotes.
void append_json_string(std::string& out, std::string_view text);

}  // namespace vesk::test_runner
