// Creating, touching and removing the marker files.
#include "test_runner/report/marker_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vesk::test_runner {
namespace {

// The premature-exit file of this process; set on the main thread before
// any test runs and read only there.
std::string& premature_exit_path() {
  static std::string path;
  return path;
}

}  // namespace

int touch_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = ::futimens(fd, nullptr) == 0 ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

int create_premature_exit_file(const std::string& path) {
  if (const int error = touch_file(path)) return error;
  premature_exit_path() = path;
  return 0;
}

void remove_premature_exit_file() {
  std::string& path = premature_exit_path();
  if (path.empty()) return;
  ::unlink(path.c_str());
  path.clear();
}

}  // namespace vesk::test_runner
