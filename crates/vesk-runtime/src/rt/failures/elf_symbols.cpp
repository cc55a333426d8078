// Reads the symbol table of /proc/self/exe, mapped read-only, into a list
// of functions sorted by address.
#include "rt/failures/elf_symbols.hpp"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vesk::rt {
namespace {

// Turns an offset in the running program into a function name: the first lookup builds one sorted
// vector of the executable's function symbols, and every lookup binary searches it. If the file
// can't be opened, mapped or recognised, the vector stays empty and lookups answer with an empty
// name.
struct Function {
  std::uintptr_t start;
  std::uintptr_t size;
  std::string_view name;
};

std::vector<Function> read_functions() {
  std::vector<Function> functions;
  const int file = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (file < 0) return functions;
  struct stat status {};
  void* mapped = MAP_FAILED;
  // The header is read straight from the mapping, so a file shorter than one is never mapped.
  if (::fstat(file, &status) == 0 && status.st_size >= static_cast<off_t>(sizeof(Elf64_Ehdr))) {
    mapped =
        ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, file, 0);
  }
  ::close(file);
  if (mapped == MAP_FAILED) return functions;
  // Kept mapped: the names point into it.
  const auto* bytes = static_cast<const unsigned char*>(mapped);
  const auto size = static_cast<std::size_t>(status.st_size);
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes);
  if (std::string_view(reinterpret_cast<const char*>(header->e_ident), 4) != "\177ELF" ||
      header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_shentsize != sizeof(Elf64_Shdr) ||
      header->e_shoff + header->e_shnum * sizeof(Elf64_Shdr) > size) {
    return functions;
  }
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes + header->e_shoff);
  // A stripped program has no SHT_SYMTAB, so the dynamic symbols serve as the fallback.
  for (int kind : {SHT_SYMTAB, SHT_DYNSYM}) {
    for (unsigned i = 0; i < header->e_shnum; ++i) {
      const Elf64_Shdr& table = sections[i];
      // For a symbol table, sh_link is the section index of the string table holding its names.
      if (table.sh_type != static_cast<unsigned>(kind) || table.sh_link >= header->e_shnum) {
        continue;
      }
      const Elf64_Shdr& strings = sections[table.sh_link];
      if (table.sh_offset + table.sh_size > size || strings.sh_offset + strings.sh_size > size) {
        continue;
      }
      const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes + table.sh_offset);
      const std::size_t count = table.sh_size / sizeof(Elf64_Sym);
      const char* names = reinterpret_cast<const char*>(bytes + strings.sh_offset);
      for (std::size_t s = 0; s < count; ++s) {
        const Elf64_Sym& symbol = symbols[s];
        // Functions imported from other objects usually have value zero here, as they have no
        // address in this file.
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0 ||
            symbol.st_name >= strings.sh_size) {
          continue;
        }
        const char* name = names + symbol.st_name;
        // Bounds the length scan, so a name without a terminator ends with its string table.
        const std::size_t room = strings.sh_size - symbol.st_name;
        functions.push_back(
            {symbol.st_value, symbol.st_size, std::string_view(name, ::strnlen(name, room))});
      }
    }
    // The full table makes the dynamic one redundant.
    if (!functions.empty()) break;
  }
  std::sort(functions.begin(), functions.end(),
            [](const Function& a, const Function& b) { return a.start < b.start; });
  return functions;
}

}  // namespace

// Symbol values share the offset's base: both are relative to the load address, which is zero for
// a program linked at a fixed address.
std::string_view program_function_at(std::uintptr_t offset) {
  // Never destroyed: a backtrace may be taken while the process ends.
  static const auto* functions = new std::vector<Function>(read_functions());
  // Finds the first function starting past the offset, so the candidate is the one before it. With
  // functions at 0x100 (size 0x20) and 0x140, offset 0x110 gives the first, while 0x130 lies in
  // the gap and gives no name.
  auto after = std::upper_bound(functions->begin(), functions->end(), offset,
                                [](std::uintptr_t at, const Function& f) { return at < f.start; });
  if (after == functions->begin()) return {};
  const Function& function = *(after - 1);
  // A symbol of size zero counts as one byte, so it matches only at its exact start.
  if (offset >= function.start + std::max<std::uintptr_t>(function.size, 1)) return {};
  return function.name;
}

}  // namespace vesk::rt
