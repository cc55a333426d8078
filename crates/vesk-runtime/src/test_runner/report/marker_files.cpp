// Creating, touching and removing the marker files.
#include "test_runner/report/marker_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "rt/working_directory.hpp"

namespace vesk::test_runner {
namespace {

// The premature-exit file of this process and the file it names; set on the
// main thread before any test runs and read only there.
struct PrematureExitFile {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

PrematureExitFile& premature_exit_file() {
  static PrematureExitFile file;
  return file;
}

}  // namespace

int touch_file(const std::string& path) {
  if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0) return 0;
  if (errno != ENOENT) return errno;
  // Non-blocking: should a FIFO appear there meanwhile, the open waits for
  // no reader.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  return ::close(fd) == 0 ? 0 : errno;
}

int create_premature_exit_file(const std::string& path) {
  std::string absolute = rt::absolute_path(path);
  if (const int error = touch_file(absolute)) return error;
  struct stat info {};
  if (::stat(absolute.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    premature_exit_file() = {std::move(absolute), info.st_dev, info.st_ino};
  }
  return 0;
}

void remove_premature_exit_file() {
  PrematureExitFile& file = premature_exit_file();
  if (file.path.empty()) return;
  struct stat info {};
  if (::stat(file.path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_dev == file.device && info.st_ino == file.inode) {
    ::unlink(file.path.c_str());
  }
  file.path.clear();
}

}  // namespace vesk::test_runner
