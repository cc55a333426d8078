// The journal, laid out in its file as journal_layout.hpp says. A run that
// has not crashed keeps the header and the events in ordinary memory, the
// events in a buffer that doubles as it fills, and needs no output area: the
// crash handler makes the file. A
// continued run maps the file whole, reserved at once so nothing the handler
// points at ever moves, and goes on writing in it; only pages written take
// memory.
#include "test_runner/continuation/journal.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "rt/failures/outside_failures.hpp"
#include "rt/output/capture.hpp"

namespace vesk::test_runner {
namespace {

using journal_layout::crash_output_size;
using journal_layout::EventHead;
using journal_layout::events_offset;
using journal_layout::FinishedFixed;
using journal_layout::header_size;
using journal_layout::OutsideFailureFixed;
using journal_layout::StartedBody;

// A crashed test keeps as much of its output as an interrupted one.
static_assert(journal_layout::crash_output_size == rt::cut_short_output_limit);
// As large as the address space and the system allow, halving from the
// largest; a run whose events outgrow it goes on without the journal.
constexpr std::size_t largest_events = std::size_t{4} << 30;
constexpr std::size_t largest_block = events_offset + largest_events;
constexpr std::size_t smallest_block = events_offset + (std::size_t{64} << 20);
// In memory the events start in a buffer this large.
constexpr std::size_t first_buffer = std::size_t{16} << 10;
// Pages of events in a file are made ready ahead of use, one system call
// instead of a page fault for every page: as many bytes as are in use
// already, from 64 KiB up to 1 MiB at a time. The first 64 KiB come page by
// page.
constexpr std::size_t first_populate_step = std::size_t{64} << 10;
constexpr std::size_t last_populate_step = std::size_t{1} << 20;

constexpr std::size_t aligned(std::size_t size) {
  return (size + 7) & ~std::size_t{7};
}

unsigned char* put(unsigned char* at, std::string_view bytes) {
  // An empty view may have no data at all, which memcpy must not be given.
  if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
  return at + bytes.size();
}

// Maps the memory file at `fd` as the whole block, shared, growing the file
// to the block's size first (a memory file takes memory only for pages
// written). The file never shrinks below `file_size`.
unsigned char* map_file(int fd, std::size_t file_size, std::size_t& size) {
  for (size = largest_block; size >= smallest_block && size >= file_size; size /= 2) {
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) continue;
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, fd, 0);
    if (block != MAP_FAILED) return static_cast<unsigned char*>(block);
  }
  return nullptr;
}

bool read_at(int fd, unsigned char* bytes, std::size_t size, std::size_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

Journal::Journal()
    : own_header_(std::make_unique<Header>()), file_(-1), populated_(first_populate_step) {
  header_ = own_header_.get();
}

Journal::Journal(unsigned char* base, std::size_t size, int file)
    : base_(base), size_(size), file_(file), populated_(first_populate_step) {
  header_ = std::launder(reinterpret_cast<Header*>(base));
  events_.store(base + events_offset, std::memory_order_release);
  capacity_ = size - events_offset;
}

Journal::~Journal() {
  if (base_ != nullptr) ::munmap(base_, size_);
  if (file_ >= 0) ::close(file_);
}

std::unique_ptr<Journal> Journal::create() {
  std::unique_ptr<Journal> journal(new (std::nothrow) Journal());
  if (journal == nullptr) return nullptr;
  journal->header().magic = journal_layout::magic;
  journal->header().version = journal_layout::version;
  return journal;
}

std::unique_ptr<Journal> Journal::attach(int fd) {
  return attach(fd, static_cast<int>(::getpid()));
}

std::unique_ptr<Journal> Journal::attach(int fd, int owner) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  const auto file_size = static_cast<std::size_t>(info.st_size);
  Header saved;
  if (file_size < header_size ||
      !read_at(fd, reinterpret_cast<unsigned char*>(&saved), sizeof saved, 0)) {
    return nullptr;
  }
  // execve keeps the process id: a journal of another process is not ours.
  if (saved.magic != journal_layout::magic || saved.version != journal_layout::version ||
      saved.pid != owner) {
    return nullptr;
  }
  std::size_t length = saved.length.load(std::memory_order_relaxed);
  const bool crashed = saved.crash.claimed.load(std::memory_order_relaxed) != 0;
  if (crashed && saved.crash.journal_length < length) length = saved.crash.journal_length;
  const std::size_t output_size =
      crashed ? std::min<std::size_t>(saved.crash.output_size, crash_output_size) : 0;

  std::unique_ptr<Journal> journal;
  std::size_t size = 0;
  if (unsigned char* base = map_file(fd, file_size, size); base != nullptr) {
    // The file is the journal from here on: nothing is read or copied, and
    // a test's child process does not inherit it.
    if (length <= size - events_offset && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0) {
      journal.reset(new Journal(base, size, fd));
    } else {
      ::munmap(base, size);
    }
  }
  if (!journal) {
    journal = copy_from(fd, length, output_size);
    if (!journal) return nullptr;
    ::close(fd);
  }
  journal->resume(owner);
  return journal;
}

void Journal::carry_on_for(int keeper) {
  populated_ = 0;
  resume(keeper);
}

void Journal::resume(int owner) {
  // What the main thread journalled after the crash is not replayed, and is
  // overwritten from here on.
  Header& h = header();
  std::size_t length = h.length.load(std::memory_order_relaxed);
  if (h.crash.claimed.load(std::memory_order_relaxed) != 0 && h.crash.journal_length < length) {
    length = h.crash.journal_length;
  }
  // A crash before the next event must not hand on what was left out, and
  // no step of the earlier image is still under way.
  h.reporting.store(rt::no_step, std::memory_order_relaxed);
  length_ = length;
  populated_ = std::max(populated_, length);
  h.length.store(length, std::memory_order_release);
  kept_ = owner != static_cast<int>(::getpid());
}

std::unique_ptr<Journal> Journal::copy_from(int fd, std::size_t length, std::size_t output_size) {
  std::unique_ptr<Journal> journal = create();
  if (!journal || length > largest_events || !journal->grow(length)) return nullptr;
  journal->output_.reset(new (std::nothrow) unsigned char[output_size]);
  if (journal->output_ == nullptr ||
      !read_at(fd, reinterpret_cast<unsigned char*>(&journal->header()), sizeof(Header), 0) ||
      !read_at(fd, journal->output_.get(), output_size, header_size) ||
      !read_at(fd, journal->events_.load(std::memory_order_relaxed), length, events_offset)) {
    return nullptr;
  }
  return journal;
}

int Journal::save() const {
  if (file_ >= 0) return ::fcntl(file_, F_DUPFD, STDERR_FILENO + 1);
  std::uint64_t output_size = 0;
  return rt::save_journal(memory(), nullptr, output_size, length_);
}

rt::JournalMemory Journal::memory() const {
  Header& h = header();
  return rt::JournalMemory{reinterpret_cast<unsigned char*>(&h),
                           sizeof(Header),
                           header_size,
                           crash_output_size,
                           events_offset,
                           &events_,
                           &h.length,
                           &h.crash.claimed,
                           &h.reporting,
                           &h.pid,
                           file_,
                           base_ != nullptr ? base_ + header_size : nullptr};
}

Journal::Header& Journal::header() const {
  return *header_;
}

void Journal::begin_run(const JournalRunStart& start) {
  Header& h = header();
  h.started_ns = start.started_ns;
  h.selected = start.selected;
  h.has_shuffle_seed = start.shuffle_seed ? 1 : 0;
  h.shuffle_seed = start.shuffle_seed.value_or(0);
}

JournalRunStart Journal::run_start() const {
  const Header& h = header();
  JournalRunStart start;
  start.started_ns = h.started_ns;
  start.selected = h.selected;
  if (h.has_shuffle_seed != 0) start.shuffle_seed = h.shuffle_seed;
  return start;
}

void Journal::wait_while_restarting() const {
  if (header().crash.claimed.load(std::memory_order_seq_cst) == 0) return;
  // A crash handler may be waiting for this step to end.
  header().reporting.store(rt::no_step, std::memory_order_seq_cst);
  for (;;) ::pause();
}

void Journal::begin_step() {
  // Marked before the claim is read: either this thread sees the claim, or
  // the handler sees the mark and waits for the step.
  header().reporting.store(rt::step_under_way, std::memory_order_seq_cst);
  wait_while_restarting();
}

void Journal::end_step() {
  header().reporting.store(rt::no_step, std::memory_order_seq_cst);
}

void Journal::begin_console_write() {
  // Outside a step there is nothing for a crash to wait for.
  std::uint32_t within_step = rt::step_under_way;
  header().reporting.compare_exchange_strong(within_step, rt::console_write_under_way,
                                             std::memory_order_seq_cst);
}

void Journal::end_console_write() {
  std::uint32_t writing = rt::console_write_under_way;
  header().reporting.compare_exchange_strong(writing, rt::step_under_way,
                                             std::memory_order_seq_cst);
}

unsigned char* Journal::reserve(std::size_t size) {
  wait_while_restarting();
  if (!full_ && size > capacity_ - length_ && (base_ != nullptr || !grow(size))) {
    // No room: the run goes on without the journal, and a crash ends it.
    rt::disarm_crash_continuation();
    full_ = true;
  }
  if (full_) return nullptr;
  unsigned char* events = events_.load(std::memory_order_relaxed);
  if (base_ != nullptr && length_ + size > populated_) {
    // Where the system cannot, the pages come one fault at a time.
    const std::size_t step =
        std::max(std::clamp(populated_, first_populate_step, last_populate_step), size);
    constexpr std::size_t page = 4096;
    const std::size_t end = std::min(capacity_, (length_ + size + step + page - 1) / page * page);
    if (end > populated_) {
      (void)::madvise(events + populated_, end - populated_, MADV_POPULATE_WRITE);
      populated_ = end;
    }
  }
  return events + length_;
}

bool Journal::grow(std::size_t size) {
  if (size > largest_events - length_) return false;
  std::size_t capacity = std::max(capacity_, first_buffer / 2);
  while (capacity - length_ < size) capacity *= 2;
  capacity = std::min(capacity, largest_events);
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[capacity]);
  if (buffer == nullptr) return false;
  if (length_ > 0) std::memcpy(buffer.get(), events_.load(std::memory_order_relaxed), length_);
  // Published once the copy is whole: a crash handler that reads it after
  // the length finds every byte the length counts.
  events_.store(buffer.get(), std::memory_order_release);
  capacity_ = capacity;
  buffers_.push_back(std::move(buffer));
  return true;
}

void Journal::publish(std::size_t size) {
  length_ += size;
  header().length.store(length_, std::memory_order_release);
}

void Journal::started(std::size_t position, std::int64_t at_ns) {
  constexpr std::size_t size = aligned(sizeof(EventHead) + sizeof(StartedBody));
  unsigned char* at = reserve(size);
  if (at == nullptr) return;
  const EventHead head{static_cast<std::uint32_t>(JournalEventKind::started), 0, position, size};
  const StartedBody body{at_ns};
  std::memcpy(at, &head, sizeof head);
  std::memcpy(at + sizeof head, &body, sizeof body);
  publish(size);
}

void Journal::long_running(std::size_t position) {
  constexpr std::size_t size = aligned(sizeof(EventHead));
  unsigned char* at = reserve(size);
  if (at == nullptr) return;
  const EventHead head{static_cast<std::uint32_t>(JournalEventKind::long_running), 0, position,
                       size};
  std::memcpy(at, &head, sizeof head);
  publish(size);
}

namespace {

// The body of a finished event, head excluded: the fixed part, the texts,
// then `reruns` (see encode_reruns).
std::size_t finished_body_size(const CompletedTest& result, std::string_view reruns) {
  return sizeof(journal_layout::FinishedFixed) + result.entry.name.size() +
         result.outcome.message.size() +
         (result.failure_message ? result.failure_message->size() : 0) +
         (result.skip_reason ? result.skip_reason->size() : 0) + result.captured_output.size() +
         reruns.size();
}

void put_finished_body(unsigned char* at, const CompletedTest& result, std::string_view reruns) {
  journal_layout::FinishedFixed fixed{};
  fixed.exec_time_ns = result.exec_time ? result.exec_time->count() : 0;
  fixed.measured_time_ns = result.measured_time ? result.measured_time->count() : 0;
  fixed.output_size = result.captured_output.size();
  fixed.name_size = static_cast<std::uint32_t>(result.entry.name.size());
  fixed.message_size = static_cast<std::uint32_t>(result.outcome.message.size());
  fixed.failure_message_size =
      static_cast<std::uint32_t>(result.failure_message ? result.failure_message->size() : 0);
  fixed.skip_reason_size =
      static_cast<std::uint32_t>(result.skip_reason ? result.skip_reason->size() : 0);
  fixed.outcome = static_cast<std::uint8_t>(result.outcome.kind);
  fixed.has_exec_time = result.exec_time.has_value();
  fixed.has_measured_time = result.measured_time.has_value();
  fixed.has_failure_message = result.failure_message.has_value();
  fixed.has_skip_reason = result.skip_reason.has_value();
  std::memcpy(at, &fixed, sizeof fixed);
  unsigned char* bytes = at + sizeof fixed;
  bytes = put(bytes, result.entry.name);
  bytes = put(bytes, result.outcome.message);
  if (result.failure_message) bytes = put(bytes, *result.failure_message);
  if (result.skip_reason) bytes = put(bytes, *result.skip_reason);
  bytes = put(bytes, result.captured_output);
  put(bytes, reruns);
}

// Marks the runs of a test that ran more than once, after its output.
constexpr std::uint64_t reruns_tag = 0x736e757265726a76;  // "vjreruns"

void put_u64(std::string& out, std::uint64_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A test that ran more than once: the tag, its number of runs, and each
// failed run's body behind its size. Empty for a test that ran once, whose
// event stays as it always was.
std::string encode_reruns(const CompletedTest& result) {
  if (result.runs <= 1 && result.failed_runs.empty()) return {};
  std::string out;
  put_u64(out, reruns_tag);
  put_u64(out, result.runs);
  put_u64(out, result.failed_runs.size());
  for (const CompletedTest& run : result.failed_runs) {
    std::string body(finished_body_size(run, {}), '\0');
    put_finished_body(reinterpret_cast<unsigned char*>(body.data()), run, {});
    put_u64(out, body.size());
    out.append(body);
  }
  return out;
}

}  // namespace

void Journal::finished(std::size_t position, const CompletedTest& result) {
  append_result(JournalEventKind::finished, position, result);
}

void Journal::failed_run(std::size_t position, const CompletedTest& result) {
  append_result(JournalEventKind::failed_run, position, result);
}

void Journal::append_result(JournalEventKind kind, std::size_t position,
                            const CompletedTest& result) {
  const std::string reruns = encode_reruns(result);
  const std::size_t size = aligned(sizeof(EventHead) + finished_body_size(result, reruns));
  unsigned char* at = reserve(size);
  if (at == nullptr) return;

  const EventHead head{static_cast<std::uint32_t>(kind), 0, position, size};
  std::memcpy(at, &head, sizeof head);
  put_finished_body(at + sizeof head, result, reruns);
  publish(size);
}

void Journal::outside_failures() {
  const std::size_t count = rt::outside_failure_count();
  if (count == outside_failure_count_) return;
  outside_failure_count_ = count;
  const std::vector<rt::OutsideFailure> kept = rt::outside_failures();
  for (; outside_failures_journalled_ < kept.size(); ++outside_failures_journalled_) {
    const rt::OutsideFailure& failure = kept[outside_failures_journalled_];
    const std::size_t size = aligned(sizeof(EventHead) + sizeof(OutsideFailureFixed) +
                                     failure.message.size() + failure.report.size());
    unsigned char* at = reserve(size);
    if (at == nullptr) return;
    const EventHead head{static_cast<std::uint32_t>(JournalEventKind::outside_failure), 0, 0, size};
    const OutsideFailureFixed fixed{failure.message.size(), failure.report.size()};
    std::memcpy(at, &head, sizeof head);
    std::memcpy(at + sizeof head, &fixed, sizeof fixed);
    put(put(at + sizeof head + sizeof fixed, failure.message), failure.report);
    publish(size);
  }
}

void Journal::outside_failures_replayed() {
  outside_failure_count_ = rt::outside_failure_count();
  outside_failures_journalled_ = rt::outside_failures().size();
}

std::vector<JournalEvent> Journal::events() const {
  std::vector<JournalEvent> events;
  for_each_event([&events](const JournalEvent& event) {
    events.push_back(event);
    return true;
  });
  return events;
}

void Journal::for_each_event(const std::function<bool(const JournalEvent&)>& visit) const {
  std::size_t offset = 0;
  while (length_ - offset >= sizeof(EventHead)) {
    const unsigned char* at = events_.load(std::memory_order_relaxed) + offset;
    EventHead head;
    std::memcpy(&head, at, sizeof head);
    if (head.size < sizeof head || head.size > length_ - offset) break;
    JournalEvent event{static_cast<JournalEventKind>(head.kind), head.position};
    if (event.kind == JournalEventKind::started && head.size >= sizeof head + sizeof(StartedBody)) {
      StartedBody body;
      std::memcpy(&body, at + sizeof head, sizeof body);
      event.at_ns = body.at_ns;
    }
    event.body = at + sizeof head;
    event.body_size = head.size - sizeof head;
    if (!visit(event)) return;
    offset += head.size;
  }
}

std::optional<CompletedTest> Journal::decode_result(const JournalEvent& event,
                                                    const TestEntry& entry) {
  if (event.kind != JournalEventKind::finished && event.kind != JournalEventKind::failed_run) {
    return std::nullopt;
  }
  return decode_finished_body(event.body, event.body_size, entry);
}

std::optional<CompletedTest> Journal::decode_finished_body(const unsigned char* body,
                                                           std::size_t body_size,
                                                           const TestEntry& entry) {
  FinishedFixed fixed;
  if (body_size < sizeof fixed) return std::nullopt;
  std::memcpy(&fixed, body, sizeof fixed);
  // Each part must fit in what is left of the body: sizes read back are
  // never summed, so none can wrap past the check.
  std::size_t left = body_size - sizeof fixed;
  for (const std::uint64_t part :
       {std::uint64_t{fixed.name_size}, std::uint64_t{fixed.message_size},
        std::uint64_t{fixed.failure_message_size}, std::uint64_t{fixed.skip_reason_size},
        fixed.output_size}) {
    if (part > left) return std::nullopt;
    left -= static_cast<std::size_t>(part);
  }
  if (fixed.outcome > static_cast<std::uint8_t>(OutcomeKind::time_failed) ||
      fixed.exec_time_ns < 0 || fixed.measured_time_ns < 0) {
    return std::nullopt;
  }
  const char* bytes = reinterpret_cast<const char*>(body + sizeof fixed);
  auto take = [&bytes](std::size_t size) {
    std::string_view text(bytes, size);
    bytes += size;
    return text;
  };
  if (take(fixed.name_size) != entry.name) return std::nullopt;

  CompletedTest result{
      entry,
      Outcome{static_cast<OutcomeKind>(fixed.outcome), std::string(take(fixed.message_size))},
      std::nullopt,
      {}};
  const std::string_view failure_message = take(fixed.failure_message_size);
  const std::string_view skip_reason = take(fixed.skip_reason_size);
  result.captured_output = std::string(take(fixed.output_size));
  if (fixed.has_exec_time) result.exec_time = Duration(fixed.exec_time_ns);
  if (fixed.has_measured_time) result.measured_time = Duration(fixed.measured_time_ns);
  if (fixed.has_failure_message) result.failure_message = std::string(failure_message);
  if (fixed.has_skip_reason) result.skip_reason = std::string(skip_reason);

  // What is left is padding, or the runs of a test that ran more than once.
  auto take_u64 = [&](std::uint64_t& value) {
    if (left < sizeof value) return false;
    std::memcpy(&value, bytes, sizeof value);
    bytes += sizeof value;
    left -= sizeof value;
    return true;
  };
  std::uint64_t tag = 0;
  if (left < 3 * sizeof tag || !take_u64(tag) || tag != reruns_tag) return result;
  std::uint64_t runs = 0;
  std::uint64_t failed = 0;
  if (!take_u64(runs) || !take_u64(failed) || runs == 0 || failed >= runs) return std::nullopt;
  result.runs = static_cast<std::size_t>(runs);
  for (std::uint64_t i = 0; i < failed; ++i) {
    std::uint64_t size = 0;
    if (!take_u64(size) || size > left) return std::nullopt;
    std::optional<CompletedTest> run =
        decode_finished_body(reinterpret_cast<const unsigned char*>(bytes), size, entry);
    if (!run || run->runs != 1) return std::nullopt;
    result.failed_runs.push_back(std::move(*run));
    bytes += size;
    left -= static_cast<std::size_t>(size);
  }
  return result;
}

std::optional<std::pair<std::string, std::string>> Journal::decode_outside_failure(
    const JournalEvent& event) {
  OutsideFailureFixed fixed;
  if (event.kind != JournalEventKind::outside_failure || event.body_size < sizeof fixed) {
    return std::nullopt;
  }
  std::memcpy(&fixed, event.body, sizeof fixed);
  const std::size_t left = event.body_size - sizeof fixed;
  if (fixed.message_size > left || fixed.report_size > left - fixed.message_size) {
    return std::nullopt;
  }
  const char* bytes = reinterpret_cast<const char*>(event.body + sizeof fixed);
  return std::pair(std::string(bytes, fixed.message_size),
                   std::string(bytes + fixed.message_size, fixed.report_size));
}

bool Journal::passed_quietly(const JournalEvent& event, const TestEntry& entry) {
  FinishedFixed fixed;
  if (event.kind != JournalEventKind::finished || event.body_size < sizeof fixed) return false;
  std::memcpy(&fixed, event.body, sizeof fixed);
  return fixed.outcome == static_cast<std::uint8_t>(OutcomeKind::passed) &&
         fixed.message_size == 0 && fixed.failure_message_size == 0 &&
         fixed.skip_reason_size == 0 && fixed.output_size == 0 && !fixed.has_failure_message &&
         !fixed.has_skip_reason && fixed.name_size == entry.name.size() &&
         sizeof fixed + fixed.name_size <= event.body_size &&
         (entry.name.empty() ||
          std::memcmp(event.body + sizeof fixed, entry.name.data(), entry.name.size()) == 0);
}

rt::CrashRecord& Journal::crash_record() {
  return header().crash;
}

const rt::CrashRecord& Journal::crash_record() const {
  return header().crash;
}

const std::atomic<std::uint64_t>& Journal::published_length() const {
  return header().length;
}

const std::atomic<std::uint32_t>& Journal::reporting() const {
  return header().reporting;
}

const unsigned char* Journal::crash_output() const {
  return base_ != nullptr ? base_ + header_size : output_.get();
}

std::size_t Journal::crash_output_capacity() const {
  return crash_output_size;
}

void Journal::clear_crash_record() {
  rt::CrashRecord& record = header().crash;
  record.signal = 0;
  record.test = 0;
  record.crashed_at_ns = 0;
  record.output_size = 0;
  record.journal_length = 0;
  record.claimed.store(0, std::memory_order_release);
}

}  // namespace vesk::test_runner
