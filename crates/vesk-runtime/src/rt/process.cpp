// Process set-up, run before the program's entry.
#include "rt/process.hpp"

#include <csignal>

#include "rt/crash/descriptors.hpp"
#include "rt/failures/panic.hpp"
#include "rt/threads/refused_threads.hpp"
#include "rt/threads/thread_identity.hpp"

namespace vesk::rt {

void process_setup() {
  note_start_descriptors();
  std::signal(SIGPIPE, SIG_IGN);
  set_current_thread_report_name("main");
  note_address_space_limit();
  install_terminate_handler();
}

}  // namespace vesk::rt
