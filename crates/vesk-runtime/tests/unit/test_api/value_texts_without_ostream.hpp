// Value texts made in a file that has not included <ostream>, as a test file
// that includes only the runner's header and the types it checks; the types
// streamed there have their operator<< defined in value_text_test.cpp.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace without_ostream {

struct Streamed {
  int id;
};
std::ostream& operator<<(std::ostream& out, const Streamed& value);

enum Named { named_two = 2 };
std::ostream& operator<<(std::ostream& out, Named value);

/// Each value's text and the text expected of it.
std::vector<std::pair<std::string, std::string>> value_texts();

}  // namespace without_ostream
