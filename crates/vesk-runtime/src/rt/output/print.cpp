// Capture-aware printing and the one retrying write loop of the runtime.
#include "rt/output/print.hpp"

#include <poll.h>
#include <unistd.h>
#include <cerrno>

#include "rt/failures/running_tests.hpp"
#include "rt/output/capture.hpp"
#include "rt/threads/forked_child.hpp"
#include "rt/threads/thread_start_hook.hpp"

namespace vesk::rt {

// A descriptor inherited with O_NONBLOCK (a pipe a parent shares with a slow
// reader) answers EAGAIN when full; that means wait, not fail.
int wait_until_writable(int fd, int timeout_ms) {
  pollfd writable{fd, POLLOUT, 0};
  for (;;) {
    const int ready = ::poll(&writable, 1, timeout_ms);
    if (ready > 0) return (writable.revents & POLLNVAL) != 0 ? EBADF : 0;
    if (ready == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (const int error = wait_until_writable(fd)) return error;
        continue;
      }
      return errno;
    }
    if (written == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

void print_to(Stream stream, std::string_view text) {
  if (append_to_thread_capture(text)) return;
  // A thread of the program outside any test prints with the test that runs
  // alone, if one does.
  if (capture_inheritance() && started_by_program() && !in_forked_child() &&
      append_to_sole_running_test(text)) {
    return;
  }
  // Like any direct print, a failing write of the process's own streams is not
  // something a test can act on; it is dropped.
  (void)write_all(stream == Stream::out ? STDOUT_FILENO : STDERR_FILENO, text);
}

void print(std::string_view text) {
  print_to(Stream::out, text);
}
void eprint(std::string_view text) {
  print_to(Stream::err, text);
}

}  // namespace vesk::rt
