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

void Journal::finished(std::size_t position, const CompletedTest& result) {
  const std::string_view name = result.entry.name;
  const std::string_view message = result.outcome.message;
  const std::string_view failure_message =
      result.failure_message ? std::string_view(*result.failure_message) : std::string_view();
  const std::string_view skip_reason =
      result.skip_reason ? std::string_view(*result.skip_reason) : std::string_view();
  const std::string_view output = result.captured_output;
  const std::size_t size =
      aligned(sizeof(EventHead) + sizeof(FinishedFixed) + name.size() + message.size() +
              failure_message.size() + skip_reason.size() + output.size());
  unsigned char* at = reserve(size);
  if (at == nullptr) return;

  const EventHead head{static_cast<std::uint32_t>(JournalEventKind::finished), 0, position, size};
  FinishedFixed fixed{};
  fixed.exec_time_ns = result.exec_time ? result.exec_time->count() : 0;
  fixed.measured_time_ns = result.measured_time ? result.measured_time->count() : 0;
  fixed.output_size = output.size();
  fixed.name_size = static_cast<std::uint32_t>(name.size());
  fixed.message_size = static_cast<std::uint32_t>(message.size());
  fixed.failure_message_size = static_cast<std::uint32_t>(failure_message.size());
  fixed.skip_reason_size = static_cast<std::uint32_t>(skip_reason.size());
  fixed.outcome = static_cast<std::uint8_t>(result.outcome.kind);
  fixed.has_exec_time = result.exec_time.has_value();
  fixed.has_measured_time = result.measured_time.has_value();
  fixed.has_failure_message = result.failure_message.has_value();
  fixed.has_skip_reason = result.skip_reason.has_value();
  std::memcpy(at, &head, sizeof head);
  std::memcpy(at + sizeof head, &fixed, sizeof fixed);
  unsigned char* bytes = at + sizeof head + sizeof fixed;
  bytes = put(bytes, name);
  bytes = put(bytes, message);
  bytes = put(bytes, failure_message);
  bytes = put(bytes, skip_reason);
  put(bytes, output);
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
  FinishedFixed fixed;
  if (event.kind != JournalEventKind::finished || event.body_size < sizeof fixed) {
    return std::nullopt;
  }
  std::memcpy(&fixed, event.body, sizeof fixed);
  // Each part must fit in what is left of the body: sizes read back are
  // never summed, so none can wrap past the check.
  std::size_t left = event.body_size - sizeof fixed;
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
  const char* bytes = reinterpret_cast<const char*>(event.body + sizeof fixed);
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
