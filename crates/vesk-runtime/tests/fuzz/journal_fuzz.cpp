// libFuzzer target for the journal a continued run reads back.
//
// The target journals a small run as the runner does (a test that finished
// with a message and output, a test that started and crashed), saves it as
// the crash handler does, and then changes the saved file as the input says:
// the input is a list of 5-byte changes, each a little-endian 32-bit place
// (counted over the header, then the events) and the byte to put there. The
// run is then carried on from the file as far as it goes: taken up, replayed
// through the junit format, the crashed test's result made. A journal
// refused is an accepted outcome; anything that escapes, or a result that
// breaks the invariants below, is a finding.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "test_runner/continuation/journal.hpp"
#include "test_runner/continuation/journal_replay.hpp"
#include "test_runner/report/formats/format_factory.hpp"
#include "test_runner/report/output.hpp"

namespace {

using namespace vesk::test_runner;
namespace layout = journal_layout;

class Discard final : public Sink {
 public:
  int write(std::string_view /*bytes*/) override { return 0; }
};

void check(bool holds) {
  if (!holds) __builtin_trap();
}

std::vector<TestEntry> run_tests() {
  std::vector<TestEntry> tests(3);
  tests[0].name = "a";
  tests[1].name = "b::c";
  tests[2].name = "d";
  return tests;
}

// The saved journal of a run whose second test crashed, or -1; `events` is
// set to the bytes of events it holds.
int saved_run(const std::vector<TestEntry>& tests, std::size_t& events) {
  const std::unique_ptr<Journal> journal = Journal::create();
  if (!journal) return -1;
  const std::int64_t now = monotonic_ns(std::chrono::steady_clock::now());
  journal->begin_run({now - 1000, std::nullopt, tests.size()});
  journal->started(0, now - 900);
  CompletedTest result{tests[0], Outcome{OutcomeKind::failed_with_message, "message"}, Duration(5),
                       "output\n"};
  result.failure_message = "why";
  journal->finished(0, result);
  journal->started(1, now - 800);
  vesk::rt::CrashRecord& record = journal->crash_record();
  record.test = 1;
  record.signal = 11;
  record.crashed_at_ns = now - 700;
  record.journal_length = journal->published_length().load();
  record.claimed.store(1);
  events = journal->published_length().load();
  return journal->save();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<TestEntry> tests = run_tests();
  std::size_t events = 0;
  const int fd = saved_run(tests, events);
  if (fd < 0) return 0;
  const std::size_t span = sizeof(layout::Header) + events;
  for (std::size_t at = 0; at + 5 <= size; at += 5) {
    std::uint32_t place = 0;
    std::memcpy(&place, data + at, sizeof place);
    std::size_t offset = place % span;
    if (offset >= sizeof(layout::Header)) {
      offset = layout::events_offset + offset - sizeof(layout::Header);
    }
    (void)::pwrite(fd, data + at + 4, 1, static_cast<off_t>(offset));
  }

  const std::unique_ptr<Journal> journal = Journal::attach(fd);
  if (!journal) {
    ::close(fd);
    return 0;
  }
  Discard discard;
  OutputWriter out(discard);
  FormatContext context;
  context.out = &out;
  const std::unique_ptr<Formatter> junit = make_run_formatter(FormatKind::junit, context);
  RunState state;
  state.total = tests.size();
  const std::optional<Replayed> replayed =
      replay_journal(*journal, tests, RunLoopSinks{junit.get(), &out, nullptr}, state);
  if (!replayed) return 0;
  check(replayed->progress.size() == tests.size());
  check(state.passed + state.failed + state.ignored <= tests.size());
  if (journal->crash_record().test != vesk::rt::no_test_crashed) {
    ExecutionSettings settings;
    settings.measure_time = true;
    const std::optional<CompletedTest> crashed =
        crashed_test_result(*journal, tests, *replayed, settings);
    if (crashed) {
      check(!crashed->measured_time || crashed->measured_time->count() >= 0);
      check(crashed->captured_output.size() <= journal->crash_output_capacity());
    }
  }
  (void)junit->run_end(state);
  return 0;
}
