// The run loop's events, recorded independently of any report format: their
// order, the long-running notice, fail-fast and the counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rt/failures/panic.hpp"
#include "rt/output/print.hpp"
#include "test_runner/run/run_loop.hpp"
#include "thread_facts.hpp"

namespace {

using namespace vesk::test_runner;
using namespace std::chrono_literals;

// Each call from the run loop becomes one line of text, so a test can compare whole sequences. The
// vectors have no lock, so the loop must not call the formatter from two threads at once.
class RecordingFormatter final : public Formatter {
 public:
  void test_start(const TestEntry& entry) override { events.push_back("start " + name(entry)); }
  void long_running(const TestEntry& entry) override { events.push_back("long " + name(entry)); }
  void test_result(const CompletedTest& result, const RunState& state) override {
    // The result is handed over before it is counted.
    counted_before.push_back(state.passed + state.failed + state.ignored);
    // The captured output comes last, after a space. A test that printed nothing therefore leaves
    // a trailing space, as in "result a passed ", and the expected texts must have it too.
    events.push_back("result " + name(result.entry) + " " + kind(result.outcome.kind) + " " +
                     result.captured_output);
  }

  std::vector<std::string> events;
  std::vector<std::size_t> counted_before;

 private:
  static std::string name(const TestEntry& entry) { return std::string(entry.name); }
  static std::string kind(OutcomeKind outcome) {
    switch (outcome) {
      case OutcomeKind::passed:
        return "passed";
      case OutcomeKind::failed:
        return "failed";
      case OutcomeKind::failed_with_message:
        return "failed_with_message";
      case OutcomeKind::ignored:
        return "ignored";
      case OutcomeKind::bench:
        return "bench";
      case OutcomeKind::time_failed:
        return "time_failed";
    }
    // Reached only for a value that no case names. As the switch has no default, a compiler can
    // warn when a new outcome kind is left out.
    return "?";
  }
};

class NullSink final : public Sink {
 public:
  int write(std::string_view) override { return 0; }
};

TestStatus passes() {
  return test_passed();
}
// Writes to both streams, to show that the captured text joins them in the order of writing, as
// "out err".
TestStatus prints() {
  vesk::rt::print("out ");
  vesk::rt::eprint("err");
  return test_passed();
}
// There is no return statement, so this relies on panic not coming back.
TestStatus fails() {
  vesk::rt::panic("no");
}
// The sleep of 300 ms is fifteen times the 20 ms after which the tests below ask for a
// long-running notice.
TestStatus slow() {
  std::this_thread::sleep_for(300ms);
  return test_passed();
}

TestEntry entry(std::string_view name, TestBody body, bool ignore = false) {
  TestEntry e;
  e.name = name;
  e.body = body;
  e.ignore = ignore;
  return e;
}

struct Run {
  RecordingFormatter formatter;
  RunState state;
  RunLoopEnd end;
};

// With show_output (--show-output) what passing tests print reaches the
// formatter, so these tests see every test's capture.
std::unique_ptr<Run> run_with(const std::vector<TestEntry>& tests, RunLoopConfig config,
                              bool show_output = true) {
  auto run = std::make_unique<Run>();
  run->state.show_output = show_output;
  NullSink sink;
  OutputWriter out(sink);
  const RunLoopSinks sinks{&run->formatter, &out, nullptr};
  run->end = run_tests(tests, config, sinks, run->state);
  return run;
}

TEST(RunLoop, APassingTestsOutputIsDroppedUnlessItIsShown) {
  const std::vector<TestEntry> tests = {entry("b", prints), entry("c", fails)};
  for (const std::size_t threads : {1u, 2u}) {
    RunLoopConfig config;
    config.threads = threads;
    const auto run = run_with(tests, config, false);
    const std::vector<std::string>& events = run->formatter.events;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_NE(std::find(events.begin(), events.end(), "result b passed "), events.end());
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const std::string& event) {
      return event.starts_with("result c failed \nthread 'c' (");
    }));
  }
}

TEST(RunLoop, OneThreadReportsEachTestInTableOrder) {
  const std::vector<TestEntry> tests = {entry("a", passes), entry("b", prints), entry("c", fails),
                                        entry("d", passes, true)};
  RunLoopConfig config;
  config.threads = 1;
  const auto run = run_with(tests, config);
  auto events = run->formatter.events;
  // Each of the four tests gives a start and a result, the ignored one included. This must hold
  // before index 5 is used below.
  ASSERT_EQ(events.size(), 8u);
  // The failure report was captured with the test's output.
  EXPECT_TRUE(events[5].starts_with("result c failed \nthread 'c' (")) << events[5];
  // Only the beginning of the failure report is checked. The rest is replaced by a fixed text so
  // that the whole list can be compared at once.
  events[5] = "result c failed (report)";
  const std::vector<std::string> expected = {
      "start a", "result a passed ",         "start b", "result b passed out err",
      "start c", "result c failed (report)", "start d", "result d ignored "};
  EXPECT_EQ(events, expected);
  // Test a is handed over with nothing counted and d with three counted. If the loop counted
  // first, the list would run from 1 to 4.
  EXPECT_EQ(run->formatter.counted_before, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(run->state.passed, 2u);
  EXPECT_EQ(run->state.failed, 1u);
  EXPECT_EQ(run->state.ignored, 1u);
  EXPECT_EQ(run->end, RunLoopEnd::finished);
}

// Writes a piece for each start and each result, as the one-thread pretty
// format does.
class PieceWriter final : public Formatter {
 public:
  explicit PieceWriter(OutputWriter& out) : out_(out) {}
  void test_start(const TestEntry& entry) override {
    out_.write("test " + std::string(entry.name) + " ... ");
  }
  // The outcome is not looked at, so an ignored test gets its line as well and every test adds
  // exactly one newline.
  void test_result(const CompletedTest&, const RunState&) override { out_.write("ok\n"); }

 private:
  // Held by reference, so the writer must outlive this formatter.
  OutputWriter& out_;
};

// Keeps each write as an element of its own, so a test can see where one write ended and the next
// began.
class PieceSink final : public Sink {
 public:
  int write(std::string_view bytes) override {
    writes.emplace_back(bytes);
    return 0;
  }
  std::vector<std::string> writes;
};

TEST(RunLoop, AResultLineGoesOutWithTheNextStartInOneWriteBeforeThatTestRuns) {
  const std::vector<TestEntry> tests = {entry("a", passes), entry("b", passes),
                                        entry("c", passes, true), entry("d", passes)};
  for (const std::size_t threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    PieceSink sink;
    OutputWriter out(sink);
    PieceWriter formatter(out);
    RunState state;
    RunLoopConfig config;
    config.threads = threads;
    EXPECT_EQ(run_tests(tests, config, RunLoopSinks{&formatter, &out, nullptr}, state),
              RunLoopEnd::finished);
    std::string all;
    for (const std::string& piece : sink.writes) all += piece;
    // The split into writes is fixed only with one thread. With two, just the total number of
    // lines is checked.
    if (threads == 1) {
      // The start of a is a write of its own, ahead of its result. That result then waits and
      // shares a write with the start of b, and so on, through the ignored c. No start follows d,
      // so its result goes out alone.
      const std::vector<std::string> expected = {"test a ... ", "ok\ntest b ... ",
                                                 "ok\ntest c ... ", "ok\ntest d ... ", "ok\n"};
      EXPECT_EQ(sink.writes, expected);
    }
    // Nothing is held back at the end.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 4);
  }
}

TEST(RunLoop, LongRunningNoticeOncePerTestBeforeItsResultWithSeveralThreads) {
  const std::vector<TestEntry> tests = {entry("slow", slow), entry("quick", passes)};
  RunLoopConfig config;
  config.threads = 2;
  config.long_running_after = 20ms;
  const auto run = run_with(tests, config);
  const auto& events = run->formatter.events;
  // The quick test may pass its deadline too on a loaded machine; the slow
  // one always does, and never gets a second notice.
  EXPECT_EQ(std::count(events.begin(), events.end(), "long slow"), 1);
  EXPECT_LE(std::count(events.begin(), events.end(), "long quick"), 1);
  // The names are turned into std::string because the searches below join them to literals with +,
  // which two character pointers do not allow.
  for (const std::string name : {"slow", "quick"}) {
    const auto notice = std::find(events.begin(), events.end(), "long " + name);
    const auto result = std::find(events.begin(), events.end(), "result " + name + " passed ");
    // find gives end() for a missing line, and a comparison of positions would then prove nothing.
    ASSERT_NE(result, events.end());
    if (notice != events.end()) {
      EXPECT_LT(notice, result) << name;
    }
  }
}

TEST(RunLoop, ATestRunAgainAfterACrashKeepsItsStartAndNoticeFromBefore) {
  const std::vector<TestEntry> tests = {entry("slow", slow), entry("quick", passes),
                                        entry("done", passes)};
  // One element per test, in the order of the tests: slow has had its start and notice, quick its
  // start, and done its result.
  const std::vector<TestProgress> earlier = {TestProgress::noticed, TestProgress::announced,
                                             TestProgress::reported};
  RunLoopConfig config;
  config.threads = 2;
  config.long_running_after = 20ms;
  // Only the address is stored, so the vector must live until the run has ended.
  config.earlier = &earlier;
  const auto run = run_with(tests, config);
  // Neither is started or noticed again, and the reported one does not run.
  std::vector<std::string> events = run->formatter.events;
  // With two threads the results may come in either order. Sorting puts quick before slow.
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"result quick passed ", "result slow passed "}));
}

TEST(RunLoop, NoLongRunningNoticeWithOneThread) {
  RunLoopConfig config;
  config.threads = 1;
  // The slow body passes this limit here as well, but no notice may appear among the events.
  config.long_running_after = 20ms;
  const auto run = run_with({entry("slow", slow)}, config);
  EXPECT_EQ(run->formatter.events, (std::vector<std::string>{"start slow", "result slow passed "}));
}

TEST(RunLoop, FailFastStopsAfterTheFirstFailure) {
  const std::vector<TestEntry> tests = {entry("a", fails), entry("b", passes)};
  for (std::size_t threads : {1u, 2u}) {
    RunLoopConfig config;
    config.threads = threads;
    config.fail_fast = true;
    config.execution.capture = true;
    const auto run = run_with(tests, config);
    EXPECT_EQ(run->end, RunLoopEnd::failed_fast);
    EXPECT_EQ(run->state.failed, 1u);
    // One thread never starts b, which leaves the start and the result of a. With two threads b
    // may already be running when a fails, so the number of events is not fixed.
    if (threads == 1) {
      EXPECT_EQ(run->formatter.events.size(), 2u);
    }
  }
}

// What a test body found on the thread it ran on.
struct ThreadVisit {
  vesk::testing::ThreadFacts facts;
  // Stays 0 on a fresh thread and rises above 0 if the loop gives a second test to the same
  // thread.
  int earlier_visits_on_this_thread = 0;
};

// Guards visits while test bodies on several threads append to it. The test reads and clears it
// without the lock, so it must do that only between runs.
std::mutex visits_mutex;
std::vector<ThreadVisit> visits;
std::atomic<int> running{0};
// The highest value that running has reached, which shows how many bodies overlapped.
std::atomic<int> most_running{0};
thread_local int visits_on_this_thread = 0;

TestStatus visits_its_thread() {
  const int now = running.fetch_add(1) + 1;
  int most = most_running.load();
  // Raises most_running to now unless it is already as high. If another thread changes it first,
  // the failed exchange loads the new value into most and the condition is checked again. With now
  // at 2 and most at 1 it stores 2, but if another thread has stored 3 it stops.
  while (now > most && !most_running.compare_exchange_weak(most, now)) {
  }
  ThreadVisit visit{vesk::testing::current_thread_facts()};
  visit.earlier_visits_on_this_thread = visits_on_this_thread++;
  // Gives other bodies a chance to overlap while this one still counts as running.
  std::this_thread::yield();
  running.fetch_sub(1);
  std::lock_guard lock(visits_mutex);
  visits.push_back(visit);
  return test_passed();
}

TEST(RunLoop, EveryTestRunsOnAFreshThreadNamedAfterItWithTheStackSizeAskedFor) {
  std::vector<std::string> names;
  // The names end in 10 to 21. With two digits throughout, byte order is also number order, so the
  // sorted visits can be compared with this list directly.
  for (int i = 0; i < 12; ++i) names.push_back("fresh::test_number_" + std::to_string(i + 10));
  std::vector<TestEntry> tests;
  for (const std::string& name : names) tests.push_back(entry(name, visits_its_thread));
  for (const std::size_t threads : {1u, 3u}) {
    // The globals carry over between rounds and must be reset. running returns to 0 by itself as
    // the bodies end.
    visits.clear();
    most_running = 0;
    RunLoopConfig config;
    config.threads = threads;
    // This is not a multiple of 4096, a common page size, so a stack made of such whole pages
    // cannot have exactly this size.
    config.stack_size = 100'000;
    const auto run = run_with(tests, config);
    EXPECT_EQ(run->state.passed, tests.size());
    ASSERT_EQ(visits.size(), tests.size());
    std::vector<std::string> visited;
    for (const ThreadVisit& visit : visits) {
      const vesk::testing::ThreadFacts& facts = visit.facts;
      visited.push_back(facts.name);
      // Linux keeps at most 15 bytes of a thread's name. Of "fresh::test_number_10", which has 21,
      // "fresh::test_num" is left.
      EXPECT_EQ(facts.kernel_name, facts.name.substr(0, 15));
      EXPECT_TRUE(vesk::testing::is_stack_of(facts.stack_size, 100'000)) << facts.name;
      EXPECT_EQ(visit.earlier_visits_on_this_thread, 0) << facts.name;
    }
    if (threads == 1) {
      // One after another, in table order.
      EXPECT_EQ(visited, names);
      EXPECT_EQ(most_running.load(), 1);
    } else {
      std::sort(visited.begin(), visited.end());
      EXPECT_EQ(visited, names);
      // An upper bound only, as nothing forces three bodies to overlap.
      EXPECT_LE(most_running.load(), static_cast<int>(threads));
    }
  }
}

TEST(RunLoop, BenchModeWithoutTestsReportsEveryTestIgnored) {
  RunLoopConfig config;
  config.run_tests = false;
  // The body would panic if it ran, so an ignored result without a failure shows that it was not
  // called.
  const auto run = run_with({entry("a", fails)}, config);
  EXPECT_EQ(run->formatter.events, (std::vector<std::string>{"start a", "result a ignored "}));
  EXPECT_EQ(run->state.ignored, 1u);
}

}  // namespace
