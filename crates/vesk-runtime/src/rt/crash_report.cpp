// The crash handler and the table of running tests it reads. Everything the
// handler touches is async-signal-safe: lock-free atomics, write(2),
// sigaction(2) and raise(3), and the continuation's own calls.
#include "rt/crash_report.hpp"

#include "rt/crash_continuation.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vesk::rt {
namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Bytes of each row's alternate signal stack: the kernel's signal frame with
// the widest register state, and the handler's small frame.
constexpr std::size_t signal_stack_size = 64 * 1024;

// One running test. The name is published under a sequence number that is
// odd while it changes, so the handler never pairs one test's text with
// another's length; the texts themselves are static, so a stale pair is
// still readable memory.
struct Slot {
  std::atomic<bool> claimed{false};
  std::atomic<std::uint64_t> sequence{0};
  std::atomic<const char*> name{nullptr};
  std::atomic<std::size_t> size{0};
  std::atomic<std::uint64_t> test{0};
  std::atomic<CaptureBuffer*> capture{nullptr};
  unsigned char* signal_stack = nullptr;  ///< untouched until a signal comes
};

// Set once, before any test thread starts; an older table is never freed,
// since a handler may still be reading it.
std::atomic<Slot*> slots{nullptr};
std::atomic<std::size_t> slot_count{0};

// The calling thread's slot, or -1: a plain constant-initialised value the
// handler can read.
thread_local int own_slot = -1;
// For a thread a test started: the test's slot and publication.
thread_local int inherited_slot = -1;
thread_local std::uint64_t inherited_sequence = 0;

struct Published {
  const char* name;
  std::size_t size;
  std::uint64_t test;
  CaptureBuffer* capture;
};

void publish(Slot& slot, const Published& published) {
  slot.sequence.fetch_add(1, std::memory_order_acq_rel);
  slot.name.store(published.name, std::memory_order_relaxed);
  slot.size.store(published.size, std::memory_order_relaxed);
  slot.test.store(published.test, std::memory_order_relaxed);
  slot.capture.store(published.capture, std::memory_order_relaxed);
  slot.sequence.fetch_add(1, std::memory_order_release);
}

// A consistent snapshot of a running test in the slot.
struct Snapshot {
  std::string_view name;
  std::uint64_t test = 0;
  CaptureBuffer* capture = nullptr;
  std::uint64_t sequence = 0;
};

// False when the slot is empty or changing.
bool read_slot(const Slot& slot, Snapshot& snapshot) {
  const std::uint64_t before = slot.sequence.load(std::memory_order_acquire);
  if (before % 2 != 0) return false;
  // Acquire loads: the second look at the sequence cannot move before them.
  const char* text = slot.name.load(std::memory_order_acquire);
  const std::size_t size = slot.size.load(std::memory_order_acquire);
  const std::uint64_t test = slot.test.load(std::memory_order_acquire);
  CaptureBuffer* capture = slot.capture.load(std::memory_order_acquire);
  if (slot.sequence.load(std::memory_order_relaxed) != before || text == nullptr) return false;
  snapshot = Snapshot{std::string_view(text, size), test, capture, before};
  return true;
}

bool read_name(const Slot& slot, std::string_view& name) {
  Snapshot snapshot;
  if (!read_slot(slot, snapshot)) return false;
  name = snapshot.name;
  return true;
}

// Collects a line in a fixed buffer and writes it whole when it fits.
class LineWriter {
 public:
  void append(std::string_view text) {
    while (!text.empty()) {
      if (used_ == sizeof buffer_) flush();
      const std::size_t room = sizeof buffer_ - used_;
      const std::size_t take = text.size() < room ? text.size() : room;
      std::memcpy(buffer_ + used_, text.data(), take);
      used_ += take;
      text.remove_prefix(take);
    }
  }

  void flush() {
    std::size_t done = 0;
    while (done < used_) {
      const ssize_t written = ::write(STDERR_FILENO, buffer_ + done, used_ - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
    used_ = 0;
  }

 private:
  char buffer_[1024];
  std::size_t used_ = 0;
};

std::string_view signal_name(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "an unknown signal";
  }
}

// The test the crashed thread belongs to, its own or the one that started it.
// Answers the slot, or -1.
int crashed_test(Slot* table, std::size_t count, Snapshot& snapshot) {
  const int own = own_slot;
  if (own >= 0 && static_cast<std::size_t>(own) < count && read_slot(table[own], snapshot)) {
    return own;
  }
  const int inherited = inherited_slot;
  if (inherited >= 0 && static_cast<std::size_t>(inherited) < count &&
      read_slot(table[inherited], snapshot) && snapshot.sequence == inherited_sequence) {
    return inherited;
  }
  return -1;
}

// `own`: the slot of the crashed test `crashed`, or -1.
void report_crash(int signal, int own, const Snapshot& crashed) {
  Slot* table = slots.load(std::memory_order_acquire);
  const std::size_t count = table != nullptr ? slot_count.load(std::memory_order_acquire) : 0;

  LineWriter line;
  std::string_view name;
  if (own >= 0) {
    line.append("error: test ");
    line.append(crashed.name);
    line.append(" died with signal ");
    line.append(signal_name(signal));
    line.append("\n");
    line.flush();
  }

  bool listed = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (static_cast<int>(i) == own || !read_name(table[i], name)) continue;
    line.append(listed ? ", " : "note: tests still running: ");
    line.append(name);
    listed = true;
  }
  if (listed) {
    line.append("\n");
    line.flush();
  }
}

void on_fatal_signal(int signal, siginfo_t* /*info*/, void* /*context*/) {
  Slot* table = slots.load(std::memory_order_acquire);
  const std::size_t count = table != nullptr ? slot_count.load(std::memory_order_acquire) : 0;
  Snapshot crashed;
  const int own = crashed_test(table, count, crashed);
  // A test's crash may carry the run on; only one thread at a time does.
  const bool continuing = own >= 0 && claim_crash_continuation();
  report_crash(signal, own, crashed);
  if (continuing) continue_after_crash(signal, crashed.test, crashed.capture);
  // Back to the default action, and the signal again: it stays blocked until
  // this handler returns, then ends the process as it would have without us.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  ::raise(signal);
}

}  // namespace

bool install_crash_report(std::size_t max_running) {
  if (max_running > slot_count.load(std::memory_order_acquire)) {
    // One block for every row's stack: its pages are only reserved, and
    // stay untouched until a signal is delivered on one of them.
    auto* table = new Slot[max_running];
    auto* stacks = new unsigned char[max_running * signal_stack_size];
    for (std::size_t i = 0; i < max_running; ++i) {
      table[i].signal_stack = stacks + i * signal_stack_size;
    }
    slots.store(table, std::memory_order_release);
    slot_count.store(max_running, std::memory_order_release);
  }
  bool installed = false;
  for (const int signal : fatal_signals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    const bool ours =
        (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == &on_fatal_signal;
    const bool default_in_force =
        (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
    installed = installed || ours;
    if (!default_in_force) continue;
    struct sigaction action {};
    action.sa_sigaction = &on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (::sigaction(signal, &action, nullptr) == 0) installed = true;
  }
  return installed;
}

CrashWatch::CrashWatch(std::string_view name, std::uint64_t test, CaptureBuffer* capture) {
  Slot* table = slots.load(std::memory_order_acquire);
  const std::size_t count = table != nullptr ? slot_count.load(std::memory_order_acquire) : 0;
  for (std::size_t i = 0; i < count; ++i) {
    bool expected = false;
    if (!table[i].claimed.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
      continue;
    }
    slot_ = &table[i];
    stack_t stack{};
    stack.ss_sp = table[i].signal_stack;
    stack.ss_size = signal_stack_size;
    stack_set_ = ::sigaltstack(&stack, &previous_) == 0;
    publish(table[i], Published{name.data(), name.size(), test, capture});
    own_slot = static_cast<int>(i);
    return;
  }
}

CrashWatch::~CrashWatch() {
  if (slot_ == nullptr) return;
  Slot& slot = *static_cast<Slot*>(slot_);
  own_slot = -1;
  publish(slot, Published{nullptr, 0, 0, nullptr});
  if (stack_set_) {
    // The previous stack, or none, before the row and its stack pass on.
    if (previous_.ss_flags & SS_DISABLE) {
      stack_t none{};
      none.ss_flags = SS_DISABLE;
      ::sigaltstack(&none, nullptr);
    } else {
      ::sigaltstack(&previous_, nullptr);
    }
  }
  slot.claimed.store(false, std::memory_order_release);
}

}  // namespace vesk::rt

namespace vesk::rt {

CrashIdentity current_crash_identity() {
  Slot* table = slots.load(std::memory_order_acquire);
  const std::size_t count = table != nullptr ? slot_count.load(std::memory_order_acquire) : 0;
  Snapshot snapshot;
  const int slot = crashed_test(table, count, snapshot);
  if (slot < 0) return {};
  return CrashIdentity{slot, snapshot.sequence};
}

void adopt_crash_identity(CrashIdentity identity) {
  inherited_slot = identity.slot;
  inherited_sequence = identity.sequence;
}

}  // namespace vesk::rt
