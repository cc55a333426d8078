// Working out how many tests run at once.
#include "test_runner/options/thread_count.hpp"

#include <sched.h>
#include <cerrno>
#include <limits>
#include <string>
#include <thread>
#include <variant>

#include "rt/failures/panic.hpp"
#include "test_runner/options/unsigned_parse.hpp"
#include "test_runner/serial/utf8.hpp"

namespace vesk::test_runner {
namespace {

// The affinity mask, grown until it holds every processor the kernel knows.
std::size_t affinity_processors() {
  // Capacities double from CPU_SETSIZE up to 1048576 processors, and the bound ends the search if
  // no size is accepted.
  for (int capacity = CPU_SETSIZE; capacity <= (1 << 20); capacity *= 2) {
    cpu_set_t* set = CPU_ALLOC(capacity);
    // Zero means the count could not be told, which sends available_processors() to its fallback.
    if (set == nullptr) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(capacity);
    CPU_ZERO_S(size, set);
    const bool known = sched_getaffinity(0, size, set) == 0;
    const int count = known ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (known) return static_cast<std::size_t>(count);
    // EINVAL is how the kernel refuses a mask smaller than its own; a larger mask would not cure
    // another error.
    if (errno != EINVAL) return 0;
  }
  return 0;
}

}  // namespace

std::size_t available_processors() {
  // The affinity count comes first because it respects pinning: a process limited to 2 of 16
  // processors gets 2.
  if (const std::size_t count = affinity_processors(); count > 0) return count;
  return std::thread::hardware_concurrency();
}

std::size_t resolve_thread_count(const RunOptions& options, const Environment& environment) {
  // The option wins before the variable is read, so a malformed variable does not stop such a run.
  if (options.test_threads) return *options.test_threads;
  // A value that is not UTF-8 is treated as unset rather than refused.
  if (environment.test_threads && is_valid_utf8(*environment.test_threads)) {
    const std::string& value = *environment.test_threads;
    const auto parsed = parse_unsigned(value, std::numeric_limits<std::size_t>::max());
    const auto* threads = std::get_if<std::uint64_t>(&parsed);
    if (threads == nullptr || *threads == 0) {
      std::string message(variable::test_threads);
      message.append(" is `").append(value).append("`, should be a positive integer.");
      rt::panic(message);
    }
    return static_cast<std::size_t>(*threads);
  }
  // hardware_concurrency() may also answer 0, hence the final 1.
  if (const std::size_t count = available_processors(); count > 0) return count;
  return 1;
}

}  // namespace vesk::test_runner
