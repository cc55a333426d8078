// A text as a reader sees it in a failure message: in double quotes, with
// the characters that would hide its end or its layout escaped.
#pragma once

#include <string>
#include <string_view>

namespace vesk::test_runner {

/// `text` in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text);

}  // namespace vesk::test_runner
