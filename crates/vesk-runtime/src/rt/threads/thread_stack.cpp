// One mapping per thread stack, laid out from low to high addresses as
//   guard page | alternate signal stack | guard page | stack
// where the stack's top is the mapping's end. A stack overflow runs into the
// guard page below it and the crash handler runs on the signal stack, which
// has a guard page of its own.
#include "rt/threads/thread_stack.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "rt/crash/crash_report.hpp"
#include "rt/threads/thread.hpp"

// Part of every sanitizer runtime's interface; absent without one.
extern "C" [[gnu::weak]] void __sanitizer_print_stack_trace();

namespace vesk::rt {
namespace {

bool under_a_sanitizer() {
  return &__sanitizer_print_stack_trace != nullptr;
}

std::size_t page_size() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// Rounds up to whole pages; false on overflow.
bool whole_pages(std::size_t bytes, std::size_t& rounded) {
  const std::size_t page = page_size();
  if (bytes > SIZE_MAX - (page - 1)) return false;
  rounded = (bytes + page - 1) / page * page;
  return true;
}

}  // namespace

std::variant<ThreadStack, int> ThreadStack::map(std::size_t requested) {
  std::size_t stack_size = effective_stack_size(requested);
  const bool own_stack = !under_a_sanitizer();
  // The C library trims a stack size it allocates for down to the alignment
  // of its thread-local storage; whole pages keep at least the size asked.
  if (!own_stack && !whole_pages(stack_size, stack_size)) return EAGAIN;
  const std::size_t page = page_size();
  std::size_t stack_pages = 0;
  std::size_t signal_pages = 0;
  if (!whole_pages(own_stack ? stack_size : 0, stack_pages) ||
      !whole_pages(crash_signal_stack_size, signal_pages) ||
      stack_pages > SIZE_MAX - signal_pages - 2 * page) {
    return EAGAIN;
  }
  const std::size_t mapping_size = 2 * page + signal_pages + stack_pages;
  void* mapping = ::mmap(nullptr, mapping_size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return errno == ENOMEM ? EAGAIN : errno;
  auto* low = static_cast<unsigned char*>(mapping);
  if (::mprotect(low, page, PROT_NONE) != 0 ||
      ::mprotect(low + page + signal_pages, page, PROT_NONE) != 0) {
    const int error = errno;
    ::munmap(mapping, mapping_size);
    return error == ENOMEM ? EAGAIN : error;
  }
  return ThreadStack(mapping, mapping_size, stack_size, own_stack);
}

ThreadStack::ThreadStack(void* mapping, std::size_t mapping_size, std::size_t stack_size,
                         bool own_stack)
    : mapping_(mapping), mapping_size_(mapping_size), stack_size_(stack_size) {
  auto* low = static_cast<unsigned char*>(mapping);
  // A sanitizer gives each thread a signal stack of its own and unmaps it as
  // the thread ends, whichever stack is set then: such a thread keeps the
  // sanitizer's, and the crash report sets one per test as on any thread.
  if (own_stack) {
    signal_stack_ = low + page_size();
    stack_low_ = low + mapping_size - stack_size;
  }
}

ThreadStack::ThreadStack(ThreadStack&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapping_size_(other.mapping_size_),
      stack_low_(other.stack_low_),
      stack_size_(other.stack_size_),
      signal_stack_(other.signal_stack_) {}

ThreadStack& ThreadStack::operator=(ThreadStack&& other) noexcept {
  if (this != &other) {
    if (mapping_ != nullptr) ::munmap(mapping_, mapping_size_);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapping_size_ = other.mapping_size_;
    stack_low_ = other.stack_low_;
    stack_size_ = other.stack_size_;
    signal_stack_ = other.signal_stack_;
  }
  return *this;
}

ThreadStack::~ThreadStack() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapping_size_);
}

void ThreadStack::abandon() {
  mapping_ = nullptr;
}

}  // namespace vesk::rt
