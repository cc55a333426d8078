// Reads the tracer from the kernel's status text of the process, and asks
// valgrind by its client request.
#include "rt/crash/watching_tool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>

#include "rt/threads/valgrind_request.hpp"

namespace vesk::rt {
namespace {

// The line comes early in the text; the whole text is under 2 KiB.
constexpr std::size_t status_read_limit = 4096;

bool traced_now() {
  const int descriptor = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  char text[status_read_limit];
  std::size_t size = 0;
  while (size < sizeof text) {
    const ssize_t got = ::read(descriptor, text + size, sizeof text - size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  ::close(descriptor);
  return tracer_in_status(std::string_view(text, size)) != 0;
}

}  // namespace

long tracer_in_status(std::string_view status) {
  constexpr std::string_view key = "TracerPid:";
  for (std::size_t start = 0; start < status.size();) {
    std::size_t end = status.find('\n', start);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(start, end - start);
    start = end + 1;
    if (line.substr(0, key.size()) != key) continue;
    line.remove_prefix(key.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    long tracer = 0;
    const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), tracer);
    if (error != std::errc() || stop != line.data() + line.size() || tracer < 0) return 0;
    return tracer;
  }
  return 0;
}

bool watched_by_a_tool() {
  return valgrind::running_on_valgrind() || traced_now();
}

}  // namespace vesk::rt
