// A log the tests of the program and of its shared library of tests share:
// vesk::shared<SharedLog>() is the process's one, whichever module asks.
#pragma once

#include <string>
#include <vector>

struct SharedLog {
  std::vector<std::string> lines;
};

// The shared library's own vesk::shared<SharedLog>(), visible to the program
// whatever visibility the project builds with.
[[gnu::visibility("default")]] SharedLog& text_library_log();
