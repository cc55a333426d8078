// The write-then-rename report file.
#include "test_runner/report/report_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "rt/print.hpp"

namespace vesk::test_runner {
namespace {

std::string temporary_path_for(const std::string& path, int attempt) {
  std::string temporary = path;
  temporary.append(".tmp.").append(std::to_string(::getpid()));
  if (attempt > 0) temporary.append(".").append(std::to_string(attempt));
  return temporary;
}

constexpr std::size_t block_size = 64 * 1024;

}  // namespace

int ReportFile::BufferedSink::write(std::string_view bytes) {
  pending_.append(bytes);
  return pending_.size() >= block_size ? flush() : 0;
}

int ReportFile::BufferedSink::flush() {
  const int error = rt::write_all(fd_, pending_);
  pending_.clear();
  return error;
}

std::variant<std::unique_ptr<ReportFile>, int> ReportFile::create(std::string path,
                                                                  bool continued) {
  if (continued) {
    // The process id outlives execve: the names this process took before
    // the crash come first, one after another.
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (::unlink(temporary_path_for(path, attempt).c_str()) != 0 && errno == ENOENT) break;
    }
  }
  // A name of our own beside the path: the rename stays in one file system.
  // A leftover of a dead process with the same id is never reused.
  for (int attempt = 0;; ++attempt) {
    std::string temporary = temporary_path_for(path, attempt);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && attempt < 100) continue;
    if (fd < 0) return errno;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return error;
    }
    return std::unique_ptr<ReportFile>(new ReportFile(std::move(path), std::move(temporary), fd));
  }
}

ReportFile::ReportFile(std::string path, std::string temporary, int fd)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd), sink_(fd), out_(sink_) {}

ReportFile::~ReportFile() {
  discard();
}

int ReportFile::commit() {
  int error = out_.error();
  if (error == 0) error = sink_.flush();
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
  }
  if (error == 0 && std::rename(temporary_.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary_.c_str());
  }
  temporary_.clear();
  return error;
}

void ReportFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace vesk::test_runner
