// A journal that does not hold together is refused: sizes that would run past
// their event, times before the run began or after now, a crash before its
// test started. The continued run then stops as for an unreadable journal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "rt/failures/outside_failures.hpp"
#include "test_runner/continuation/journal.hpp"
#include "test_runner/continuation/journal_replay.hpp"

namespace vesk::test_runner {
namespace {

using journal_layout::FinishedFixed;

std::int64_t now_ns() {
  return monotonic_ns(std::chrono::steady_clock::now());
}

TEST(JournalChecks, AFinishedEventWhosePartsDoNotFitIsRefused) {
  TestEntry entry;
  entry.name = "suite::test";
  const std::unique_ptr<Journal> journal = Journal::create();
  ASSERT_NE(journal, nullptr);
  journal->finished(0, CompletedTest{entry, Outcome{OutcomeKind::failed_with_message, "message"},
                                     Duration(5), "output"});
  const JournalEvent original = journal->events().at(0);

  const struct {
    const char* what;
    std::function<void(FinishedFixed&)> change;
  } cases[] = {
      {"an output size near 2^64", [](FinishedFixed& f) { f.output_size = ~std::uint64_t{0}; }},
      {"sizes whose sum wraps to the true size",
       [](FinishedFixed& f) {
         f.message_size += 16;
         f.output_size -= 16;  // 6 bytes of output: now near 2^64
       }},
      {"a name longer than the event", [](FinishedFixed& f) { f.name_size = 0xffffffffU; }},
      {"a message one byte too long", [](FinishedFixed& f) { f.message_size += 64; }},
      {"an outcome that does not exist", [](FinishedFixed& f) { f.outcome = 200; }},
      {"a negative execution time", [](FinishedFixed& f) { f.exec_time_ns = -1; }},
      {"a negative measured time", [](FinishedFixed& f) { f.measured_time_ns = -5; }},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.what);
    std::vector<unsigned char> body(original.body, original.body + original.body_size);
    FinishedFixed fixed;
    std::memcpy(&fixed, body.data(), sizeof fixed);
    one.change(fixed);
    std::memcpy(body.data(), &fixed, sizeof fixed);
    JournalEvent changed = original;
    changed.body = body.data();
    EXPECT_FALSE(Journal::decode_result(changed, entry));
  }
  // The untouched event reads back.
  EXPECT_TRUE(Journal::decode_result(original, entry));
}

struct Times {
  const char* what;
  std::int64_t run_started;
  std::int64_t test_started;
  std::int64_t crashed_at;
  bool replayed;  ///< the events read back
  bool crashed;   ///< the crash record read back
};

TEST(JournalChecks, TimesOutsideTheRunAreRefused) {
  TestEntry entry;
  entry.name = "suite::crashes";
  const std::vector<TestEntry> tests = {entry};
  const std::int64_t now = now_ns();
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  const Times cases[] = {
      {"a crash after its test started", now - 300, now - 200, now - 100, true, true},
      {"a crash before its test started", now - 300, now - 100, now - 200, true, false},
      {"a crash before the run began", now - 300, now - 200, now - 400, true, false},
      {"a crash after now", now - 300, now - 200, most, true, false},
      {"a crash at the clock's least value", now - 300, now - 200, least, true, false},
      {"a test started before the run", now - 300, now - 400, now - 100, false, false},
      {"a test started after now", now - 300, most, most, false, false},
      {"a run begun after now", most - 1, most, most, false, false},
      {"a run begun at a negative time", least, least + 1, now - 100, false, false},
  };
  for (const Times& one : cases) {
    SCOPED_TRACE(one.what);
    const std::unique_ptr<Journal> journal = Journal::create();
    ASSERT_NE(journal, nullptr);
    journal->begin_run({one.run_started, std::nullopt, 1});
    journal->started(0, one.test_started);
    rt::CrashRecord& record = journal->crash_record();
    record.test = 0;
    record.signal = 11;
    record.crashed_at_ns = one.crashed_at;
    record.journal_length = journal->published_length().load();
    record.claimed.store(1);

    RunState state;
    const std::optional<Replayed> replayed =
        replay_journal(*journal, tests, RunLoopSinks{nullptr, nullptr, nullptr}, state);
    ASSERT_EQ(replayed.has_value(), one.replayed);
    if (!replayed) continue;
    ExecutionSettings settings;
    settings.measure_time = true;
    const std::optional<CompletedTest> crashed =
        crashed_test_result(*journal, tests, *replayed, settings);
    ASSERT_EQ(crashed.has_value(), one.crashed);
    if (crashed) {
      EXPECT_EQ(crashed->measured_time, Duration(100));
    }
  }
}

// A failure outside any test, journalled before a crash, fails the continued
// run again with its report; one whose sizes run past it is refused.
TEST(JournalChecks, FailuresOutsideAnyTestOutliveTheCrash) {
  const std::size_t before = rt::outside_failures().size();
  rt::keep_outside_failure("a pool thread failed", "the report\n");
  const std::unique_ptr<Journal> journal = Journal::create();
  ASSERT_NE(journal, nullptr);
  journal->begin_run({now_ns() - 100, std::nullopt, 0});
  journal->outside_failures();
  journal->outside_failures();  // journalled once only
  const std::vector<JournalEvent> events = journal->events();
  ASSERT_EQ(events.size(), 1u);
  const auto decoded = Journal::decode_outside_failure(events[0]);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->first, "a pool thread failed");
  EXPECT_EQ(decoded->second, "the report\n");

  RunState state;
  ASSERT_TRUE(replay_journal(*journal, {}, RunLoopSinks{nullptr, nullptr, nullptr}, state));
  const std::vector<rt::OutsideFailure> kept = rt::outside_failures();
  ASSERT_EQ(kept.size(), before + 2);
  EXPECT_EQ(kept.back().report, "the report\n");

  std::vector<unsigned char> body(events[0].body, events[0].body + events[0].body_size);
  journal_layout::OutsideFailureFixed fixed;
  std::memcpy(&fixed, body.data(), sizeof fixed);
  fixed.report_size = ~std::uint64_t{0} - fixed.message_size + 1;  // the sum wraps to 0
  std::memcpy(body.data(), &fixed, sizeof fixed);
  JournalEvent changed = events[0];
  changed.body = body.data();
  EXPECT_FALSE(Journal::decode_outside_failure(changed));
}

}  // namespace
}  // namespace vesk::test_runner
