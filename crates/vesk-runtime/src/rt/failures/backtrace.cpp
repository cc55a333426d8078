// Backtraces through glibc's frame walker, with demangled names where known.
#include "rt/failures/backtrace.hpp"

#include "rt/failures/elf_symbols.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace vesk::rt {
namespace {

constexpr int max_frames = 128;

struct Module {
  std::uintptr_t address;
  std::uintptr_t base = 0;
  const char* name = nullptr;
};

// Finds the loaded object that holds an address; this works in static
// programs too, where dladdr knows no names.
int find_module(dl_phdr_info* info, std::size_t, void* data) {
  auto* module = static_cast<Module*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (module->address >= start && module->address < start + segment.p_memsz) {
      module->base = info->dlpi_addr;
      module->name = info->dlpi_name;
      return 1;
    }
  }
  return 0;
}

// "program+0x1a2b": an offset that addr2line resolves against the file.
std::string module_offset(void* address) {
  Module module{reinterpret_cast<std::uintptr_t>(address)};
  if (dl_iterate_phdr(&find_module, &module) == 0) return "<unknown>";
  std::string name = module.name != nullptr && *module.name != '\0' ? module.name : "<program>";
  char hex[2 + 16];
  auto [end, ec] = std::to_chars(hex, hex + sizeof hex, module.address - module.base, 16);
  return name.append("+0x").append(hex, end);
}

std::string demangled(std::string_view mangled) {
  const std::string name(mangled);
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> text(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 ? std::string(text.get()) : name;
}

// The name of the program's own function at `address`, from its file's
// symbol table; empty for an address of another object or of none.
std::string_view program_function_name(void* address) {
  Module module{reinterpret_cast<std::uintptr_t>(address)};
  if (dl_iterate_phdr(&find_module, &module) == 0) return {};
  if (module.name != nullptr && *module.name != '\0') return {};
  return program_function_at(module.address - module.base);
}

std::string describe_frame(void* address, bool full) {
  std::string line;
  Dl_info info{};
  if (dladdr(address, &info) != 0 && info.dli_sname != nullptr) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
    line = status == 0 ? demangled.get() : info.dli_sname;
  } else if (std::string_view name = program_function_name(address); !name.empty()) {
    line = demangled(name);
  } else {
    line = module_offset(address);
  }
  if (full) {
    char hex[2 + 16];
    auto [end, ec] =
        std::to_chars(hex, hex + sizeof hex, reinterpret_cast<std::uintptr_t>(address), 16);
    line.append(" at 0x").append(hex, end);
    if (info.dli_fname != nullptr) line.append(" in ").append(info.dli_fname);
  }
  return line;
}

// Frames of the failure machinery itself say nothing about the failure.
bool is_runtime_frame(std::string_view name) {
  return name.starts_with("vesk::rt::capture_backtrace") || name.starts_with("vesk::rt::panic") ||
         name.find("vesk::rt::(anonymous namespace)::raise") != std::string_view::npos;
}

// The first frame of the runner's own that runs a test body (or a thread's
// function): what lies below it is the same for every test.
bool is_runner_frame(std::string_view name) {
  return name.find("vesk::test_runner::") != std::string_view::npos ||
         name.find("vesk::rt::(anonymous namespace)::run_for_test") != std::string_view::npos ||
         name.starts_with("vesk::rt::catch_unwind") || name.starts_with("vesk::rt::catch_failures");
}

}  // namespace

BacktraceStyle backtrace_style_from_environment() {
  const char* value = std::getenv("VESK_BACKTRACE");
  if (value == nullptr || std::string_view(value) == "0") return BacktraceStyle::off;
  if (std::string_view(value) == "full") return BacktraceStyle::full;
  return BacktraceStyle::short_form;
}

std::string capture_backtrace(BacktraceStyle style) {
  void* frames[max_frames];
  const int count = ::backtrace(frames, max_frames);
  return describe_backtrace(frames, count, style);
}

std::string describe_backtrace(void* const* frames, int count, BacktraceStyle style,
                               bool test_frames_only) {
  const bool full = style == BacktraceStyle::full;
  std::string text = "stack backtrace:\n";
  int shown = 0;
  for (int i = 0; i < count; ++i) {
    std::string frame = describe_frame(frames[i], full);
    if (test_frames_only && is_runner_frame(frame)) break;
    if (!full && is_runtime_frame(frame)) continue;
    char index[12];
    auto [end, ec] = std::to_chars(index, index + sizeof index, shown++);
    text.append("  ").append(index, end).append(": ").append(frame).append("\n");
  }
  if (!full && !test_frames_only) {
    text.append(
        "note: Some details are omitted, run with `VESK_BACKTRACE=full` for a verbose "
        "backtrace.\n");
  }
  return text;
}

}  // namespace vesk::rt
