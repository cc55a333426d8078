// UTF-8 validation and lossy decoding of captured bytes.
#pragma once

#include <string>
#include <string_view>

namespace vesk::test_runner {

/// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// `bytes` with each invalid sequence replaced by U+FFFD, one replacement per
/// maximal invalid prefix.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace vesk::test_runner
