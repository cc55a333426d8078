// The help text: usage line, one row per option, closing paragraphs.
#pragma once

#include <string>
#include <string_view>

#include "test_runner/options/option_table.hpp"

namespace vesk::test_runner {

/// The whole help, ending with a line break; `program` is shown in the usage line.
std::string help_text(std::string_view program);

/// One option's row, without a line break at the end: the names and value
/// hint padded to 24 columns (or on a line of their own when longer), then
/// each help line re-flowed into rows of at most 54 characters.
std::string option_row(const OptionSpec& spec);

}  // namespace vesk::test_runner
