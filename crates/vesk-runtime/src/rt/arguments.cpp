// Keeps argc/argv from process start-up, so a program's entry need not pass them.
#include "rt/arguments.hpp"

namespace vesk::rt {
namespace {

// Written once by the start-up code before any thread exists, read afterwards.
int saved_argc = 0;
char** saved_argv = nullptr;

void save_arguments(int argc, char** argv, char** /*envp*/) {
  saved_argc = argc;
  saved_argv = argv;
}

// glibc calls the functions of .init_array with argc, argv and envp.
[[gnu::section(".init_array"),
  gnu::used]] void (*const save_arguments_at_start)(int, char**, char**) = &save_arguments;

}  // namespace

std::vector<std::string> process_arguments() {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(saved_argc));
  for (int i = 0; i < saved_argc; ++i) arguments.emplace_back(saved_argv[i]);
  return arguments;
}

}  // namespace vesk::rt
