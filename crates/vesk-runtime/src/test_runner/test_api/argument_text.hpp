// Telling apart the arguments of a macro call in the text the preprocessor
// made of them ("a, std::pair<int, int>{1, 2}, \"x, y\""), for reports that
// show each argument as written.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vesk::test_runner {

/// The `count` top-level arguments of `text`, trimmed, or nothing when the
/// text cannot be split into exactly that many. Commas inside brackets,
/// braces, parentheses and quotes never split; commas inside angle brackets
/// do not either when that is what makes the count come out right.
std::optional<std::vector<std::string_view>> split_arguments(std::string_view text,
                                                             std::size_t count);

/// `text` without its last top-level argument (and that argument's comma).
std::string_view without_last_argument(std::string_view text);

/// Whether the expression `text` has an operator outside its brackets that
/// binds no tighter than a comparison (`<`, `==`, `&`, `&&`, `?`, `=`, ...),
/// so that written as an operand of one it needs parentheses. Template
/// argument lists (`std::vector<int>`), shifts and `->` are not such operators.
bool binds_looser_than_comparison(std::string_view text);

}  // namespace vesk::test_runner
