// Finding tests registered with another copy of the runner in the process.
#include "test_runner/table/registry_copies.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace vesk::test_runner {
namespace {

// "{process id} {registry address}..." in hexadecimal: the process id tells
// this process's notes from ones a program inherited from its parent.
constexpr const char* notes_variable = "VESK_REGISTERING_COPIES";

std::string hexadecimal(std::uintptr_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

std::string process_mark() {
  return hexadecimal(static_cast<std::uintptr_t>(::getpid()));
}

// The notes made in this process, after its mark; empty when there are none.
std::string_view own_notes() {
  const char* noted = std::getenv(notes_variable);
  if (noted == nullptr) return {};
  const std::string_view notes(noted);
  const std::string mark = process_mark();
  if (notes.size() <= mark.size() || notes.substr(0, mark.size()) != mark ||
      notes[mark.size()] != ' ') {
    return {};
  }
  return notes.substr(mark.size());
}

}  // namespace

void note_registering_copy(const void* registry) {
  std::string notes = process_mark();
  notes.append(own_notes());
  notes.append(" ").append(hexadecimal(reinterpret_cast<std::uintptr_t>(registry)));
  ::setenv(notes_variable, notes.c_str(), 1);
}

std::optional<std::string> check_other_registering_copies(const void* registry) {
  const std::string own =
      std::string(" ").append(hexadecimal(reinterpret_cast<std::uintptr_t>(registry)));
  std::string_view notes = own_notes();
  bool other = false;
  while (!notes.empty()) {
    const std::size_t end = notes.find(' ', 1);
    const std::string_view note = notes.substr(0, end);
    if (note != own) other = true;
    notes.remove_prefix(end == std::string_view::npos ? notes.size() : end);
  }
  ::unsetenv(notes_variable);
  if (!other) return std::nullopt;
  return "tests of this program were registered with a second copy of the runner, held by a "
         "shared library that hides the runner's symbols (-fvisibility=hidden or "
         "-Wl,--exclude-libs), and would not run: link that library with the runner's symbols "
         "visible, or against the runner's shared libraries";
}

}  // namespace vesk::test_runner
