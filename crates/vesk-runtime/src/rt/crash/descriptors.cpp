// The start set is a bit per descriptor below `looked_at`, filled once by a
// single poll(2): a closed descriptor answers POLLNVAL, and with no wait
// nothing else happens to an open one. A limit on descriptors below
// `looked_at` refuses the poll: then only the standard ones are looked at,
// and every other counts as the program's own.
#include "rt/crash/descriptors.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace vesk::rt {
namespace {

constexpr int looked_at = 128;
constexpr int bits = 64;

// Set in note_start_descriptors, before any other thread runs; read only after.
std::uint64_t open_at_start[looked_at / bits] = {~std::uint64_t{0}, ~std::uint64_t{0}};

bool opened(const std::uint64_t* set, int fd) {
  return (set[fd / bits] >> (fd % bits) & 1) != 0;
}

bool open_at_start_or_above(int fd) {
  return fd >= looked_at - 1 || opened(open_at_start, fd);
}

// Marks [first, last] close-on-exec, in one call where the system has it.
void mark_close_on_exec(int first, int last) {
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last),
                CLOSE_RANGE_CLOEXEC) == 0) {
    return;
  }
  for (int fd = first; fd <= last; ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

void note_start_descriptors() {
  pollfd descriptors[looked_at];
  for (int fd = 0; fd < looked_at; ++fd) descriptors[fd] = pollfd{fd, 0, 0};
  int polled = looked_at;
  if (::poll(descriptors, looked_at, 0) < 0) {
    polled = STDERR_FILENO + 1;
    if (::poll(descriptors, static_cast<nfds_t>(polled), 0) < 0) return;
  }
  std::uint64_t open[looked_at / bits] = {~std::uint64_t{0}, ~std::uint64_t{0}};
  for (int fd = 0; fd < polled; ++fd) {
    if ((descriptors[fd].revents & POLLNVAL) != 0) {
      open[fd / bits] &= ~(std::uint64_t{1} << (fd % bits));
    }
  }
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (opened(open, fd)) continue;
    // open() takes the lowest free descriptor, which is the closed one.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  for (int word = 0; word < looked_at / bits; ++word) open_at_start[word] = open[word];
}

int off_standard_descriptors(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int flags = ::fcntl(fd, F_GETFD);
  const int moved =
      flags >= 0 ? ::fcntl(fd, (flags & FD_CLOEXEC) != 0 ? F_DUPFD_CLOEXEC : F_DUPFD, 3) : -1;
  ::close(fd);
  return moved;
}

void close_on_exec_all_but_start(int keep) {
  // Runs of descriptors that are neither the program's own nor `keep`.
  int first = STDERR_FILENO + 1;
  for (int fd = first; fd < looked_at; ++fd) {
    if (!open_at_start_or_above(fd) && fd != keep) continue;
    if (fd > first) mark_close_on_exec(first, fd - 1);
    first = fd + 1;
  }
}

}  // namespace vesk::rt
