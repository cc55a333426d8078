// The tags of listed tests, written beside a listing for a tool that turns
// each test into an entry of its own (the CTest discovery script): the
// listing's own output stays as it is.
#pragma once

#include <span>
#include <string>

#include "test_runner/model/test_entry.hpp"

namespace vesk::test_runner {

/// The file's text for `tests`: a line for each test with tags, its name and
/// then each tag after a tab. Names and tags are written with "%", "\",
/// ";", "[", "]", tab and line end as "%25", "%5C", "%3B", "%5B", "%5D",
/// "%09" and "%0A", so any name fits on its line and a CMake list holds it
/// whole.
std::string tag_listing(std::span<const TestEntry> tests);

/// Writes `tag_listing(tests)` to `path`, replacing what was there. Answers
/// 0 or the errno.
int write_tag_listing(const std::string& path, std::span<const TestEntry> tests);

}  // namespace vesk::test_runner
