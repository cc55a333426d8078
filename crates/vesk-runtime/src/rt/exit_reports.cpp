// The runtimes are reached through weak references: where one is not linked
// its entry is null and costs nothing.
#include "rt/exit_reports.hpp"

#include <cstdio>

extern "C" {
// GCC's coverage runtime. `__gcov_exit` is what the destructor of every
// instrumented object calls at exit: it writes the counts of this program's
// objects once, whichever calls it first. The public `__gcov_dump` (every
// instrumented shared object as well) sits in an archive member of its own and
// is there only when something else in the program needed it.
void __gcov_dump() __attribute__((weak));
void __gcov_exit() __attribute__((weak));
// clang's: writes the profile, then marks it written, so that the runtime's
// own writer at exit would not write it again (its `__llvm_profile_dump` does
// both but warns on standard error each time).
int __llvm_profile_write_file() __attribute__((weak));
void __llvm_profile_set_dumped() __attribute__((weak));
// The leak checker's (LeakSanitizer, alone or in AddressSanitizer): the check
// the runtime makes at exit, with its report, that lets the process go on
// whatever it finds.
int __lsan_do_recoverable_leak_check() __attribute__((weak));
}

namespace vesk::rt {
namespace {

// What the program printed to a C stream and the stream still holds, as a
// normal exit writes it; a stream another thread holds locked (a test that
// hangs while it prints) is left as it is rather than waited for.
void flush_unless_held(FILE* stream) {
  if (::ftrylockfile(stream) != 0) return;
  (void)::fflush_unlocked(stream);
  ::funlockfile(stream);
}

}  // namespace

void write_exit_reports() {
  flush_unless_held(stdout);
  flush_unless_held(stderr);
  if (__gcov_dump != nullptr) {
    __gcov_dump();
  } else if (__gcov_exit != nullptr) {
    __gcov_exit();
  }
  if (__llvm_profile_write_file != nullptr) {
    (void)__llvm_profile_write_file();
    if (__llvm_profile_set_dumped != nullptr) __llvm_profile_set_dumped();
  }
  if (__lsan_do_recoverable_leak_check != nullptr) (void)__lsan_do_recoverable_leak_check();
}

}  // namespace vesk::rt
