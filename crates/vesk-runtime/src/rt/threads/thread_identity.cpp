// Per-thread full names; the kernel's thread name is only a 15-byte shadow of it.
#include "rt/threads/thread_identity.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vesk::rt {
namespace {

struct ThreadName {
  bool named = false;
  std::string name;
};

thread_local ThreadName thread_name;

}  // namespace

std::string_view current_thread_name() {
  return thread_name.named ? std::string_view(thread_name.name) : std::string_view("<unnamed>");
}

void set_current_thread_report_name(std::string_view name) {
  thread_name.name.assign(name);
  thread_name.named = true;
}

void set_current_thread_name(std::string_view name) {
  set_current_thread_report_name(name);
  // The kernel takes at most 15 bytes plus the terminator; cut on a byte boundary.
  char kernel_name[16] = {};
  name.copy(kernel_name, 15);
  pthread_setname_np(pthread_self(), kernel_name);
}

void set_process_name_from(std::string_view program_path) {
  const std::size_t slash = program_path.rfind('/');
  const std::string_view base =
      slash == std::string_view::npos ? program_path : program_path.substr(slash + 1);
  if (base.empty()) return;
  char kernel_name[16] = {};
  base.copy(kernel_name, 15);
  pthread_setname_np(pthread_self(), kernel_name);
}

long current_thread_id() {
  return static_cast<long>(::syscall(SYS_gettid));
}

}  // namespace vesk::rt
