// Process set-up, run before the program's entry.
#include "rt/process.hpp"

#include <csignal>

#include "rt/descriptors.hpp"
#include "rt/panic.hpp"
#include "rt/thread_identity.hpp"

namespace vesk::rt {

void process_setup() {
  note_start_descriptors();
  std::signal(SIGPIPE, SIG_IGN);
  set_current_thread_name("main");
  install_terminate_handler();
}

}  // namespace vesk::rt
