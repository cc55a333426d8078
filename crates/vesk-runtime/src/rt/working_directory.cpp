// Naming the working directory, of any length.
#include "rt/working_directory.hpp"

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace vesk::rt {

std::string current_directory() {
  // The C library allocates what the name needs.
  const std::unique_ptr<char, decltype(&std::free)> name(::getcwd(nullptr, 0), &std::free);
  // Linux names a directory out of reach "(unreachable)/...": not a path.
  if (name == nullptr || name.get()[0] != '/') return {};
  return name.get();
}

std::string absolute_path(std::string path) {
  if (path.empty() || path.starts_with('/')) return path;
  std::string directory = current_directory();
  if (directory.empty()) return path;
  if (!directory.ends_with('/')) directory.push_back('/');
  return directory.append(path);
}

}  // namespace vesk::rt
