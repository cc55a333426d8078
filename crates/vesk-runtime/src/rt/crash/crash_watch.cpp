// The table of running tests the crash handler reads, and the watches that
// fill it: a row per test running, with the test's name, its token and
// output buffer, its thread and an alternate signal stack. Every read the
// handler makes is async-signal-safe: lock-free atomics only.
#include "rt/crash/crash_watch.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <new>

#include "rt/threads/valgrind_request.hpp"

namespace vesk::rt {
namespace {

constexpr std::size_t signal_stack_size = crash_signal_stack_size;

// One running test. The name is published under a sequence number that is
// odd while it changes, so the handler never pairs one test's text with
// another's length; the texts themselves are static, so a stale pair is
// still readable memory.
struct Slot {
  std::atomic<bool> claimed{false};
  std::atomic<std::uint64_t> sequence{0};
  std::atomic<const char*> name{nullptr};
  std::atomic<std::size_t> size{0};
  std::atomic<std::uint64_t> test{0};  ///< the token a crash continuation is told
  std::atomic<CaptureBuffer*> capture{nullptr};
  std::atomic<pthread_t> thread{};        ///< the test's own thread, while it runs
  unsigned char* signal_stack = nullptr;  ///< untouched until a signal comes
};

// Set once, before any test thread starts; an older table is never freed,
// since a handler may still be reading it.
std::atomic<Slot*> slots{nullptr};
std::atomic<std::size_t> slot_count{0};

// The calling thread's slot, or -1: a plain constant-initialised value the
// handler can read.
thread_local int own_slot = -1;

// Whether the calling thread has an alternate signal stack of its own for
// its whole life, which watches leave in place.
thread_local bool owns_signal_stack = false;

// The test whose thread started the calling thread (and so on), for a thread
// without a slot of its own; constant-initialised like `own_slot`.
thread_local CrashOwner inherited_owner;

void publish(Slot& slot, const char* name, std::size_t size, std::uint64_t test = 0,
             CaptureBuffer* capture = nullptr) {
  slot.sequence.fetch_add(1, std::memory_order_acq_rel);
  slot.name.store(name, std::memory_order_relaxed);
  slot.size.store(size, std::memory_order_relaxed);
  slot.test.store(test, std::memory_order_relaxed);
  slot.capture.store(capture, std::memory_order_relaxed);
  slot.sequence.fetch_add(1, std::memory_order_release);
}

// A consistent snapshot of the slot's test while its sequence is `sequence`;
// false when it shows no test, another one, or is changing.
bool read_running_test(const Slot& slot, std::uint64_t sequence, WatchedTest& running) {
  if (sequence % 2 != 0 || slot.sequence.load(std::memory_order_acquire) != sequence) {
    return false;
  }
  const char* text = slot.name.load(std::memory_order_acquire);
  running.test = slot.test.load(std::memory_order_acquire);
  running.capture = slot.capture.load(std::memory_order_acquire);
  return slot.sequence.load(std::memory_order_relaxed) == sequence && text != nullptr;
}

// A consistent snapshot of the slot's name; false when it is empty or changing.
bool read_name(const Slot& slot, std::string_view& name) {
  const std::uint64_t before = slot.sequence.load(std::memory_order_acquire);
  if (before % 2 != 0) return false;
  // Acquire loads: the second look at the sequence cannot move before them.
  const char* text = slot.name.load(std::memory_order_acquire);
  const std::size_t size = slot.size.load(std::memory_order_acquire);
  if (slot.sequence.load(std::memory_order_relaxed) != before || text == nullptr) return false;
  name = std::string_view(text, size);
  return true;
}

// Makes `memory` the calling thread's alternate signal stack, keeping the one
// it had in `previous`.
bool set_signal_stack(void* memory, stack_t& previous) {
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = signal_stack_size;
  return ::sigaltstack(&stack, &previous) == 0;
}

// Gives the calling thread back the alternate signal stack it had, or none.
void restore_signal_stack(const stack_t& previous) {
  if (previous.ss_flags & SS_DISABLE) {
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    ::sigaltstack(&none, nullptr);
  } else {
    ::sigaltstack(&previous, nullptr);
  }
}

bool in_table(int slot, std::size_t count) {
  return slot >= 0 && static_cast<std::size_t>(slot) < count;
}

// The one test running, when exactly one is; its row, or -1.
int sole_running_slot(Slot* table, std::size_t count) {
  int sole = -1;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view name;
    if (!read_name(table[i], name)) continue;
    if (sole >= 0) return -1;
    sole = static_cast<int>(i);
  }
  return sole;
}

// Whether the test that started a thread still runs: its row shows the same
// test as long as its sequence has not moved on.
bool owner_running(Slot* table, std::size_t count, const CrashOwner& owner) {
  return in_table(owner.slot, count) &&
         table[owner.slot].sequence.load(std::memory_order_acquire) == owner.sequence;
}

// The table as it is now, with its row count.
Slot* current_table(std::size_t& count) {
  Slot* table = slots.load(std::memory_order_acquire);
  count = table != nullptr ? slot_count.load(std::memory_order_acquire) : 0;
  return table;
}

// One block for the stacks of `rows` rows, or of as many as the address space
// takes; its pages are only reserved, and stay untouched until a signal is
// delivered on one of them. Null when not even one row fits.
unsigned char* reserve_signal_stacks(std::size_t& rows) {
  for (; rows > 0; rows /= 2) {
    if (rows > SIZE_MAX / signal_stack_size) continue;
    void* block = ::mmap(nullptr, rows * signal_stack_size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block != MAP_FAILED) return static_cast<unsigned char*>(block);
  }
  return nullptr;
}

}  // namespace

void make_crash_watch_table(std::size_t max_running) {
  // A row's index is an int where the handler keeps it.
  std::size_t rows = max_running < INT_MAX ? max_running : INT_MAX;
  if (rows > slot_count.load(std::memory_order_acquire)) {
    if (unsigned char* stacks = reserve_signal_stacks(rows)) {
      auto* table = new Slot[rows];
      // Only atomics, read by the handler and by each slot's next tenant.
      valgrind::not_a_race(table, rows * sizeof(Slot));
      for (std::size_t i = 0; i < rows; ++i) {
        table[i].signal_stack = stacks + i * signal_stack_size;
      }
      slots.store(table, std::memory_order_release);
      slot_count.store(rows, std::memory_order_release);
    }
  }
}

std::size_t crash_watch_rows() {
  std::size_t count = 0;
  current_table(count);
  return count;
}

bool watched_test_name(std::size_t row, std::string_view& name) {
  std::size_t count = 0;
  Slot* table = current_table(count);
  return row < count && read_name(table[row], name);
}

CrashingThread crashing_thread() {
  std::size_t count = 0;
  Slot* table = current_table(count);
  const int own = own_slot;
  const CrashOwner owner = inherited_owner;
  CrashingThread crashing;
  if (in_table(own, count) && read_name(table[own], crashing.test)) {
    crashing.kind = CrashingThread::Kind::test;
    crashing.row = own;
  } else if (owner.name != nullptr && owner_running(table, count, owner)) {
    crashing.kind = CrashingThread::Kind::test;
    crashing.test = std::string_view(owner.name, owner.size);
    crashing.row = owner.slot;
  } else if (const int sole = sole_running_slot(table, count);
             sole >= 0 && read_name(table[sole], crashing.test)) {
    // The test running alone answers for a thread outside any test: one no
    // test started, or one that outlived its test.
    crashing.kind = CrashingThread::Kind::test;
    crashing.row = sole;
  } else if (owner.name != nullptr) {
    crashing.kind = CrashingThread::Kind::started_by_test;
    crashing.test = std::string_view(owner.name, owner.size);
  }
  return crashing;
}

bool several_tests_running() {
  std::size_t count = 0;
  Slot* table = current_table(count);
  int running = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view name;
    if (read_name(table[i], name) && ++running > 1) return true;
  }
  return false;
}

bool crashed_test(WatchedTest& running) {
  std::size_t count = 0;
  Slot* table = current_table(count);
  const int own = own_slot;
  if (in_table(own, count)) {
    return read_running_test(table[own], table[own].sequence.load(std::memory_order_acquire),
                             running);
  }
  const CrashOwner owner = inherited_owner;
  if (owner.name != nullptr && in_table(owner.slot, count) &&
      read_running_test(table[owner.slot], owner.sequence, running)) {
    return true;
  }
  // A thread that outlived its test is outside any test, like one no test
  // started.
  const int sole = sole_running_slot(table, count);
  return sole >= 0 &&
         read_running_test(table[sole], table[sole].sequence.load(std::memory_order_acquire),
                           running);
}

void use_own_signal_stack(void* stack) {
  stack_t own{};
  own.ss_sp = stack;
  own.ss_size = signal_stack_size;
  owns_signal_stack = ::sigaltstack(&own, nullptr) == 0;
}

CrashWatch::CrashWatch(std::string_view name, std::uint64_t test, CaptureBuffer* capture) {
  std::size_t count = 0;
  Slot* table = current_table(count);
  for (std::size_t i = 0; i < count; ++i) {
    bool expected = false;
    if (!table[i].claimed.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
      continue;
    }
    slot_ = &table[i];
    // A thread with a signal stack of its own for life keeps it.
    if (!owns_signal_stack) stack_set_ = set_signal_stack(table[i].signal_stack, previous_);
    table[i].thread.store(::pthread_self(), std::memory_order_relaxed);
    publish(table[i], name.data(), name.size(), test, capture);
    own_slot = static_cast<int>(i);
    return;
  }
}

CrashWatch::~CrashWatch() {
  if (slot_ == nullptr) return;
  Slot& slot = *static_cast<Slot*>(slot_);
  own_slot = -1;
  publish(slot, nullptr, 0);
  // The previous stack, or none, before the row and its stack pass on.
  if (stack_set_) restore_signal_stack(previous_);
  slot.claimed.store(false, std::memory_order_release);
}

CrashOwner current_crash_owner() {
  const int own = own_slot;
  if (own < 0) return inherited_owner;
  // Only this thread changes its own row.
  const Slot& slot = slots.load(std::memory_order_acquire)[own];
  return CrashOwner{slot.name.load(std::memory_order_relaxed),
                    slot.size.load(std::memory_order_relaxed), own,
                    slot.sequence.load(std::memory_order_relaxed)};
}

bool find_running_test(std::uint64_t test, RunningTestThread& found) {
  std::size_t count = 0;
  Slot* table = current_table(count);
  for (std::size_t i = 0; i < count; ++i) {
    WatchedTest running;
    const std::uint64_t sequence = table[i].sequence.load(std::memory_order_acquire);
    if (!read_running_test(table[i], sequence, running) || running.test != test) continue;
    found.thread = table[i].thread.load(std::memory_order_relaxed);
    found.capture = running.capture;
    return true;
  }
  return false;
}

InheritedCrashWatch::InheritedCrashWatch(const CrashOwner& owner) {
  if (owner.name == nullptr) return;
  inherited_owner = owner;
  stack_.reset(new (std::nothrow) unsigned char[signal_stack_size]);
  if (stack_ && !set_signal_stack(stack_.get(), previous_)) stack_.reset();
}

InheritedCrashWatch::~InheritedCrashWatch() {
  inherited_owner = CrashOwner{};
  // The previous stack, or none, before the memory goes.
  if (stack_) restore_signal_stack(previous_);
}

}  // namespace vesk::rt
