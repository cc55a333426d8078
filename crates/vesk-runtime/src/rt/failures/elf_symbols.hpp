// Function names from the program file's own symbol table, for backtraces
// of programs whose functions the dynamic linker does not know by name (a
// static program knows none).
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk::rt {

/// The (mangled) name of the program's function that holds `offset`, an
/// address less the program's load address; empty when there is none. The
/// table is read once, at the first call; the names live as long as the
/// process.
std::string_view program_function_at(std::uintptr_t offset);

}  // namespace vesk::rt
