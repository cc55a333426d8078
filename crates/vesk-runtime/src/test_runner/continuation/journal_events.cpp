// The journal's events as journal_layout.hpp lays them out: each a fixed head
// and its bytes, written by the main thread and read back by the replay,
// which trusts no size it reads.
#include "test_runner/continuation/journal.hpp"

#include <cstring>
#include <string_view>

#include "rt/failures/outside_failures.hpp"

namespace vesk::test_runner {
namespace {

using journal_layout::EventHead;
using journal_layout::FinishedFixed;
using journal_layout::OutsideFailureFixed;
using journal_layout::StartedBody;

constexpr std::size_t aligned(std::size_t size) {
  return (size + 7) & ~std::size_t{7};
}

unsigned char* put(unsigned char* at, std::string_view bytes) {
  // An empty view may have no data at all, which memcpy must not be given.
  if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
  return at + bytes.size();
}

}  // namespace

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

}  // namespace vesk::test_runner
