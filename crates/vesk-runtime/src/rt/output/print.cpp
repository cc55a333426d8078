// Capture-aware printing and the one retrying write loop of the runtime.
#include "rt/output/print.hpp"

#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include "rt/failures/running_tests.hpp"
#include "rt/output/capture.hpp"
#include "rt/output/standard_descriptors.hpp"
#include "rt/threads/forked_child.hpp"
#include "rt/threads/thread_start_hook.hpp"
#include "rt/threads/unseen_by_sanitizer.hpp"

// The C library's own fwrite, under its second name: the program's fwrite
// is the runtime's (rt/output/standard_streams.cpp).
extern "C" std::size_t _IO_fwrite(const void* bytes, std::size_t size, std::size_t count,
                                  FILE* file);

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

CaptureBuffer* capturing(Stream stream) noexcept {
  CaptureBuffer* const buffer = thread_capture_buffer;
  if (buffer == nullptr) return nullptr;
  if (buffer->closed()) {
    // Its test has ended: the thread prints as one outside any test.
    (void)set_thread_capture(nullptr);
    return nullptr;
  }
  if (buffer->at_descriptors() || standard_descriptor_redirected(stream)) return nullptr;
  return buffer;
}

bool write_to_c_stream(Stream stream, std::string_view text) noexcept {
  if (text.empty()) return true;
  FILE* file = stream == Stream::out ? stdout : stderr;
  return _IO_fwrite(text.data(), 1, text.size(), file) == text.size();
}

void print_to(Stream stream, std::string_view text) {
  // Every thread of a test prints through here: seen, the streams' locks
  // would order them for a thread sanitizer, and a race between two that
  // print would go unseen.
  const UnseenBySanitizer unseen;
  if (CaptureBuffer* buffer = capturing(stream)) {
    if (buffer->append(text)) return;
    // Its test ended as this piece came: it is not coming back.
    (void)set_thread_capture(nullptr);
  }
  // A thread of the program outside any test prints with the test that runs
  // alone, if one does.
  if (!standard_descriptor_redirected(stream) && capture_inheritance() && started_by_program() &&
      !in_forked_child() && append_to_sole_running_test(text)) {
    return;
  }
  // Standard error is tied to standard output, as std::cerr is to std::cout:
  // what was printed before comes first. Like any direct print, a failing
  // write of the process's own streams is not something a test can act on;
  // it is dropped.
  if (stream == Stream::err) std::fflush(stdout);
  (void)write_to_c_stream(stream, text);
}

void print(std::string_view text) {
  print_to(Stream::out, text);
}
void eprint(std::string_view text) {
  print_to(Stream::err, text);
}

}  // namespace vesk::rt
