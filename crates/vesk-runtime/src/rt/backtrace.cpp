// Backtraces through glibc's frame walker, with demangled names where known.
#include "rt/backtrace.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace vesk::rt {
namespace {

// Turns the calling thread's stack into numbered text lines. The environment picks a style,
// capture_backtrace collects the return addresses, and describe_frame names each one through the
// dynamic symbol table. The short style filters out runtime frames by matching those printed
// names, so it works only on names that were demangled.
constexpr int max_frames = 128;

std::string describe_frame(void* address, bool full) {
  std::string line;
  Dl_info info{};
  if (dladdr(address, &info) != 0 && info.dli_sname != nullptr) {
    int status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter. A plain C name such as main
    // gives a nonzero status and a null result, and the raw symbol is used.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
    line = status == 0 ? demangled.get() : info.dli_sname;
  } else {
    line = "<unknown>";
  }
  if (full) {
    char hex[2 + 16];
    auto [end, ec] =
        std::to_chars(hex, hex + sizeof hex, reinterpret_cast<std::uintptr_t>(address), 16);
    line.append(" at 0x").append(hex, end);
    // An address inside a known object but without a symbol still gets its path here, after
    // "<unknown>".
    if (info.dli_fname != nullptr) line.append(" in ").append(info.dli_fname);
  }
  return line;
}

// Frames of the failure machinery itself say nothing about the failure.
bool is_runtime_frame(std::string_view name) {
  return name.starts_with("vesk::rt::capture_backtrace") || name.starts_with("vesk::rt::panic") ||
         name.find("vesk::rt::(anonymous namespace)::raise") != std::string_view::npos;
}

}  // namespace

BacktraceStyle backtrace_style_from_environment() {
  const char* value = std::getenv("VESK_BACKTRACE");
  if (value == nullptr || std::string_view(value) == "0") return BacktraceStyle::off;
  if (std::string_view(value) == "full") return BacktraceStyle::full;
  return BacktraceStyle::short_form;
}

// Passing off does not suppress anything: it gives the same text as short_form.
std::string capture_backtrace(BacktraceStyle style) {
  void* frames[max_frames];
  const int count = ::backtrace(frames, max_frames);
  const bool full = style == BacktraceStyle::full;
  std::string text = "stack backtrace:\n";
  int shown = 0;
  for (int i = 0; i < count; ++i) {
    std::string frame = describe_frame(frames[i], full);
    if (!full && is_runtime_frame(frame)) continue;
    char index[12];
    // Counts printed frames only: if the first three are skipped, the fourth is numbered 0.
    auto [end, ec] = std::to_chars(index, index + sizeof index, shown++);
    text.append("  ").append(index, end).append(": ").append(frame).append("\n");
  }
  if (!full) {
    text.append(
        "note: Some details are omitted, run with `VESK_BACKTRACE=full` for a verbose "
        "backtrace.\n");
  }
  return text;
}

}  // namespace vesk::rt
