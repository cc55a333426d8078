// Requests to the valgrind tool a program may run under, made as valgrind
// defines them for a client: a run of register rotations that together change
// nothing, which valgrind's translator recognises, then an exchange of a
// register with itself that marks the request. The request's words are passed
// by address in one register and the answer comes back in another, which
// holds the default on entry. Outside valgrind that is a few instructions that
// do nothing, and the answer is the default. Only x86-64 has the sequence
// here; elsewhere every request answers its default, so nothing is told.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk::rt::valgrind {

/// Sends `code` with up to two arguments; `fallback` when no tool answers.
inline std::uintptr_t request(std::uintptr_t fallback, std::uintptr_t code,
                              std::uintptr_t first = 0, std::uintptr_t second = 0) {
#if defined(__x86_64__)
  volatile std::uintptr_t words[6] = {code, first, second, 0, 0, 0};
  std::uintptr_t answer = fallback;
  __asm__ volatile(
      "rolq $3, %%rdi\n\t"
      "rolq $13, %%rdi\n\t"
      "rolq $61, %%rdi\n\t"
      "rolq $51, %%rdi\n\t"
      "xchgq %%rbx, %%rbx"
      : "+d"(answer)
      : "a"(&words[0])
      : "cc", "memory");
  return answer;
#else
  (void)code;
  (void)first;
  (void)second;
  return fallback;
#endif
}

/// The first word of a tool's own requests: two letters naming the tool.
constexpr std::uintptr_t tool_requests(char first, char second) {
  return static_cast<std::uintptr_t>(static_cast<unsigned char>(first)) << 24 |
         static_cast<std::uintptr_t>(static_cast<unsigned char>(second)) << 16;
}

// The thread checkers share the numbers of their ordering requests.
constexpr std::uintptr_t running_on_valgrind_code = 0x1001;
constexpr std::uintptr_t forget_accesses_code = tool_requests('H', 'G');
constexpr std::uintptr_t happens_before_code = tool_requests('H', 'G') + 256 + 33;
constexpr std::uintptr_t happens_after_code = tool_requests('H', 'G') + 256 + 34;
constexpr std::uintptr_t helgrind_untracked_code = tool_requests('H', 'G') + 256 + 39;
constexpr std::uintptr_t drd_untracked_code = tool_requests('D', 'R') + 2;

/// Whether the program runs under valgrind (any tool).
inline bool running_on_valgrind() {
  return request(0, running_on_valgrind_code) != 0;
}

/// What the calling thread did before this happens before what any thread
/// does after `happens_after` on the same address.
inline void happens_before(const void* address) {
  (void)request(0, happens_before_code, reinterpret_cast<std::uintptr_t>(address));
}

inline void happens_after(const void* address) {
  (void)request(0, happens_after_code, reinterpret_cast<std::uintptr_t>(address));
}

/// The thread checkers forget what threads did to `size` bytes at `address`:
/// memory used anew, like a block freed and allocated again.
inline void forget_accesses(const void* address, std::size_t size) {
  (void)request(0, forget_accesses_code, reinterpret_cast<std::uintptr_t>(address), size);
}

/// The thread checkers stop looking at `size` bytes at `address`: for an
/// atomic they cannot tell from plain memory. Each tool ignores the other's
/// request.
inline void not_a_race(const void* address, std::size_t size) {
  const auto start = reinterpret_cast<std::uintptr_t>(address);
  (void)request(0, helgrind_untracked_code, start, size);
  (void)request(0, drd_untracked_code, start, size);
}

}  // namespace vesk::rt::valgrind
