// Process set-up, run before the program's entry.
#include "rt/process.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

#include "rt/panic.hpp"
#include "rt/thread_identity.hpp"

namespace vesk::rt {

void process_setup() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      // open() takes the lowest free descriptor, which is the closed one.
      const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (opened != fd && opened >= 0) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  set_current_thread_name("main");
  install_terminate_handler();
}

}  // namespace vesk::rt
