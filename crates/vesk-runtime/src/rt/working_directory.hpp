// The working directory a run starts in. A test may change directory; the
// files the runner writes, and the program a crash starts again, keep to the
// directory the run was started in.
#pragma once

#include <string>

namespace vesk::rt {

/// The process's working directory now, or empty when it has no name (it
/// was removed, or is out of reach).
std::string current_directory();

/// `path` taken from the working directory now, as an absolute path: a
/// later change of directory no longer moves it. Unchanged when it is
/// absolute already, empty, or when the working directory has no name.
std::string absolute_path(std::string path);

}  // namespace vesk::rt
