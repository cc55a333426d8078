// The run journal: what is appended reads back from the file it is saved in,
// as the crash handler saves it, and only a journal of this process is taken
// up.
#include "test_runner/continuation/journal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vesk::test_runner {
namespace {

TestEntry entry_named(std::string_view name) {
  TestEntry entry;
  entry.name = name;
  return entry;
}

// Sets every optional part, so a part lost on the way through the journal shows up. The test calls
// it twice, once for the result it journals and once for the result it expects back.
CompletedTest every_field(const TestEntry& entry) {
  // The explicit length 7 keeps the zero byte inside the output. Built from the literal alone, the
  // string would end after "out".
  CompletedTest result{entry, Outcome{OutcomeKind::failed_with_message, "a\nmessage"},
                       Duration(1500), std::string("out\0put", 7)};
  result.measured_time = Duration(1600);
  result.failure_message = "boom";
  result.skip_reason = "no device";
  return result;
}

TEST(Journal, EventsReadBackFromTheFileAttachedAgain) {
  const std::unique_ptr<Journal> journal = Journal::create();
  ASSERT_NE(journal, nullptr);
  // The three values are the start time in nanoseconds, the shuffle seed and the number of
  // selected tests, as the checks on run_start read them back.
  journal->begin_run({123, 42, 3});
  const TestEntry first = entry_named("suite::first");
  const TestEntry second = entry_named("suite::second");
  journal->started(0, 1000);
  journal->started(1, 2000);
  journal->long_running(1);
  journal->finished(0, every_field(first));
  journal->finished(1, CompletedTest{second, Outcome{}, std::nullopt, {}});

  // save returns a file descriptor and attach builds a second journal from it. The checks below
  // read only that second journal.
  const std::unique_ptr<Journal> again = Journal::attach(journal->save());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->run_start().started_ns, 123);
  EXPECT_EQ(again->run_start().shuffle_seed, std::optional<std::uint64_t>(42));
  EXPECT_EQ(again->run_start().selected, 3u);

  const std::vector<JournalEvent> events = again->events();
  // Two starts, one notice and two results come back in the order they were journaled, which puts
  // the results at indexes 3 and 4.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, JournalEventKind::started);
  EXPECT_EQ(events[1].at_ns, 2000);
  EXPECT_EQ(events[2].kind, JournalEventKind::long_running);
  EXPECT_EQ(events[2].position, 1u);

  // The caller supplies the entry the event should belong to. The returned result is empty when
  // the event was journaled for a test of another name, as the last check of this test shows.
  const std::optional<CompletedTest> decoded = Journal::decode_result(events[3], first);
  ASSERT_TRUE(decoded);
  const CompletedTest expected = every_field(first);
  EXPECT_EQ(decoded->entry.name, "suite::first");
  EXPECT_EQ(decoded->outcome.kind, expected.outcome.kind);
  EXPECT_EQ(decoded->outcome.message, expected.outcome.message);
  EXPECT_EQ(decoded->exec_time, expected.exec_time);
  EXPECT_EQ(decoded->measured_time, expected.measured_time);
  EXPECT_EQ(decoded->failure_message, expected.failure_message);
  EXPECT_EQ(decoded->skip_reason, expected.skip_reason);
  EXPECT_EQ(decoded->captured_output, expected.captured_output);

  const std::optional<CompletedTest> plain = Journal::decode_result(events[4], second);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->outcome.kind, OutcomeKind::passed);
  EXPECT_FALSE(plain->exec_time);
  EXPECT_FALSE(plain->failure_message);
  EXPECT_FALSE(plain->skip_reason);
  // A result never passes for another test's.
  EXPECT_FALSE(Journal::decode_result(events[4], first));
}

// A test that ran more than once reads back with its run count and each
// failed run, every field of them kept.
TEST(Journal, ARetriedTestReadsBackWithItsFailedRuns) {
  const std::unique_ptr<Journal> journal = Journal::create();
  ASSERT_NE(journal, nullptr);
  journal->begin_run({123, std::nullopt, 1});
  const TestEntry entry = entry_named("suite::flaky");
  CompletedTest passed{entry, Outcome{}, std::nullopt, "run 3"};
  passed.runs = 3;
  passed.failed_runs = {every_field(entry),
                        CompletedTest{entry, Outcome{OutcomeKind::failed, {}}, std::nullopt, {}}};
  journal->finished(0, passed);

  const std::unique_ptr<Journal> again = Journal::attach(journal->save());
  ASSERT_NE(again, nullptr);
  const std::vector<JournalEvent> events = again->events();
  ASSERT_EQ(events.size(), 1u);
  const std::optional<CompletedTest> decoded = Journal::decode_result(events[0], entry);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->captured_output, "run 3");
  EXPECT_EQ(decoded->runs, 3u);
  ASSERT_EQ(decoded->failed_runs.size(), 2u);
  const CompletedTest& first = decoded->failed_runs[0];
  EXPECT_EQ(first.outcome.message, "a\nmessage");
  EXPECT_EQ(first.measured_time, Duration(1600));
  EXPECT_EQ(first.failure_message, std::optional<std::string>("boom"));
  EXPECT_EQ(first.captured_output, std::string("out\0put", 7));
  EXPECT_EQ(decoded->failed_runs[1].outcome.kind, OutcomeKind::failed);
}

// A replay that shows nothing only counts these, without reading them back.
TEST(Journal, OnlyAPassWithNothingToShowPassesQuietly) {
  const TestEntry test = entry_named("suite::test");
  // This name has the same length as the first and differs only in the case of its last letter, so
  // comparing lengths, or names without regard to case, would not tell them apart.
  const TestEntry other = entry_named("suite::tesT");
  CompletedTest with_output{test, Outcome{}, std::nullopt, "out"};
  CompletedTest with_reason{test, Outcome{}, std::nullopt, {}};
  // An empty reason still counts as one, because the optional is set. Such a pass is not quiet.
  with_reason.skip_reason = "";
  // An execution time alone does not make a pass loud, as the first row shows with its Duration of
  // 5. Captured output, a skip reason or any of the other outcomes listed here does.
  const struct {
    CompletedTest result;
    bool quiet;
  } cases[] = {
      {CompletedTest{test, Outcome{}, Duration(5), {}}, true},
      {with_output, false},
      {with_reason, false},
      {CompletedTest{test, Outcome{OutcomeKind::failed, ""}, std::nullopt, {}}, false},
      {CompletedTest{test, Outcome{OutcomeKind::ignored, ""}, std::nullopt, {}}, false},
  };
  const std::unique_ptr<Journal> journal = Journal::create();
  ASSERT_NE(journal, nullptr);
  // All results are journaled under position 0, so the checks match events to cases by their order
  // alone.
  for (const auto& one : cases) journal->finished(0, one.result);
  const std::vector<JournalEvent> events = journal->events();
  ASSERT_EQ(events.size(), std::size(cases));
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(Journal::passed_quietly(events[i], test), cases[i].quiet) << i;
    EXPECT_FALSE(Journal::passed_quietly(events[i], other)) << i;
  }
}

TEST(Journal, EventsThatOutgrowTheirBufferAreAllSaved) {
  const std::unique_ptr<Journal> journal = Journal::create();
  ASSERT_NE(journal, nullptr);
  // Some hundred kilobytes: the events move to larger buffers several times.
  const TestEntry entry = entry_named("suite::loud");
  // The outputs are 100 to 149 bytes long, which makes about 125 kilobytes for 1000 results before
  // names and other fields are added.
  constexpr std::size_t results = 1000;
  for (std::size_t i = 0; i < results; ++i) {
    journal->finished(i, CompletedTest{entry, Outcome{}, std::nullopt,
                                       std::string(100 + i % 50, static_cast<char>('a' + i % 26))});
  }
  const std::unique_ptr<Journal> again = Journal::attach(journal->save());
  ASSERT_NE(again, nullptr);
  const std::vector<JournalEvent> events = again->events();
  ASSERT_EQ(events.size(), results);
  // A step of 97 samples 11 results, from 0 to 970, with varying lengths and letters. Result 97,
  // for example, must hold 147 times the letter t.
  for (std::size_t i = 0; i < results; i += 97) {
    const std::optional<CompletedTest> result = Journal::decode_result(events[i], entry);
    ASSERT_TRUE(result) << i;
    EXPECT_EQ(result->captured_output, std::string(100 + i % 50, static_cast<char>('a' + i % 26)));
  }
}

TEST(Journal, WhatFollowsTheCrashIsNotReplayed) {
  const std::unique_ptr<Journal> journal = Journal::create();
  ASSERT_NE(journal, nullptr);
  journal->started(0, 1);
  rt::CrashRecord& record = journal->crash_record();
  // The record keeps the length published so far, which covers the one start and nothing after it.
  record.journal_length = journal->published_length().load();
  record.test = 0;
  // The main thread journals a result while the crashed thread restarts.
  journal->finished(0, CompletedTest{entry_named("suite::first"), Outcome{}, std::nullopt, {}});
  // With the record claimed, attach goes by its journal_length. The finished event lies past that
  // length, so just the start is left.
  record.claimed.store(1);

  const std::unique_ptr<Journal> again = Journal::attach(journal->save());
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->events().size(), 1u);
  EXPECT_EQ(again->events()[0].kind, JournalEventKind::started);
}

TEST(Journal, AJournalTakenUpGoesOnInItsFileAndAFurtherCrashHandsItOn) {
  const std::unique_ptr<Journal> first = Journal::create();
  ASSERT_NE(first, nullptr);
  first->begin_run({7, std::nullopt, 2});
  first->started(0, 10);
  // The descriptor is kept because the checks below follow this one file through both later
  // attachments.
  const int file = first->save();
  ASSERT_GE(file, 0);

  const std::unique_ptr<Journal> second = Journal::attach(file);
  ASSERT_NE(second, nullptr);
  // Kept open, but not for a test's child processes.
  EXPECT_EQ(::fcntl(file, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  const TestEntry zero = entry_named("suite::zero");
  // These two events go in through the second journal, behind the start that the first one wrote.
  second->finished(0, CompletedTest{zero, Outcome{}, std::nullopt, "out"});
  second->started(1, 20);
  // What a crash hands on now is this same file, with both images' events.
  EXPECT_EQ(second->memory().file, file);
  const std::unique_ptr<Journal> third = Journal::attach(second->save());
  ASSERT_NE(third, nullptr);
  // begin_run was called on the first journal only, so the start time 7 has come through two
  // attachments.
  EXPECT_EQ(third->run_start().started_ns, 7);
  const std::vector<JournalEvent> events = third->events();
  // One start comes from the first journal, and a result and a start come from the second.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].at_ns, 10);
  const std::optional<CompletedTest> result = Journal::decode_result(events[1], zero);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->captured_output, "out");
  EXPECT_EQ(events[2].kind, JournalEventKind::started);
  EXPECT_EQ(events[2].position, 1u);
}

TEST(Journal, OnlyAJournalIsTakenUpAndAnythingElseIsLeftOpen) {
  // /dev/null opens without error but reads as empty, which makes it a valid descriptor with no
  // journal behind it.
  const int not_a_journal = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(not_a_journal, 0);
  EXPECT_EQ(Journal::attach(not_a_journal), nullptr);
  // F_GETFD gives -1 on a closed descriptor, so any other answer shows that attach left it open.
  // The caller still has to close it.
  EXPECT_NE(::fcntl(not_a_journal, F_GETFD), -1);
  ::close(not_a_journal);
  EXPECT_EQ(Journal::attach(-1), nullptr);
}

}  // namespace
}  // namespace vesk::test_runner
