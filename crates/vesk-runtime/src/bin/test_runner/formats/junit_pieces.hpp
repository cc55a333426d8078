// The pieces both junit documents are built from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::test_runner {

/// Appends ` NAME="VALUE"` with the value escaped for an attribute.
void append_junit_attribute(std::string& out, std::string_view name, std::string_view value);

/// Appends ` NAME="COUNT"`.
void append_junit_count(std::string& out, std::string_view name, std::uint64_t value);

/// Appends the captured output as `<system-out>` holding CDATA.
void append_junit_system_out(std::string& out, std::string_view captured);

}  // namespace vesk::test_runner
