// The rerun plan: when a test's runs are over, what its one result is, and
// where its retries run.
#include "test_runner/reruns/rerun_plan.hpp"

#include <gtest/gtest.h>

#include <array>

namespace vesk::test_runner {
namespace {

std::array<TestEntry, 3> three_tests() {
  std::array<TestEntry, 3> tests{};
  tests[0].name = "a::one";
  tests[1].name = "b::two";
  tests[2].name = "c::three";
  return tests;
}

CompletedTest run_of(const TestEntry& entry, OutcomeKind kind, std::string output) {
  return CompletedTest{entry, Outcome{kind, {}}, std::nullopt, std::move(output)};
}

using Next = RerunPlan::Next;

// Beside others, a failed test's first retry runs alone after the tests
// still to start; passing there names what ran beside its failure.
TEST(RerunPlan, AFirstRetryRunsAloneAndItsPassNamesTheTestsBeside) {
  const std::array<TestEntry, 3> tests = three_tests();
  RerunPlan plan(tests, RerunCounts{2, 1}, 4, false);
  EXPECT_TRUE(plan.starting(2));
  EXPECT_TRUE(plan.starting(0));
  EXPECT_TRUE(plan.starting(1));
  RerunPlan::Decision failed = plan.ended(1, run_of(tests[1], OutcomeKind::failed, "boom\n"));
  EXPECT_EQ(failed.next, Next::wait);
  EXPECT_TRUE(failed.added_run);
  ASSERT_NE(failed.held, nullptr);
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan.position(3), 1u);
  EXPECT_TRUE(plan.entry(3).exclusive);
  EXPECT_EQ(plan.thread_id(3), 1u);

  EXPECT_EQ(plan.ended(0, run_of(tests[0], OutcomeKind::passed, {})).next, Next::report);
  EXPECT_EQ(plan.ended(2, run_of(tests[2], OutcomeKind::passed, {})).next, Next::report);
  EXPECT_FALSE(plan.starting(3));
  RerunPlan::Decision passed = plan.ended(3, run_of(tests[1], OutcomeKind::passed, "ok\n"));
  ASSERT_EQ(passed.next, Next::report);
  EXPECT_EQ(passed.note,
            "note: b::two failed 1 of 2 runs; it passed alone: it may share state with a::one, "
            "c::three\n");
  EXPECT_EQ(passed.result.outcome.kind, OutcomeKind::passed);
  EXPECT_EQ(passed.result.runs, 2u);
  EXPECT_EQ(passed.result.captured_output, "boom\nok\n");
  ASSERT_EQ(passed.result.failed_runs.size(), 1u);
  EXPECT_EQ(passed.result.failed_runs[0].captured_output, "boom\n");
}

// A stopped run still reports a test whose retry had not started, failed.
TEST(RerunPlan, AStopReportsTheTestsWaitingForARetry) {
  const std::array<TestEntry, 3> tests = three_tests();
  RerunPlan plan(tests, RerunCounts{3, 1}, 4, false);
  plan.starting(0);
  plan.starting(2);
  EXPECT_EQ(plan.ended(2, run_of(tests[2], OutcomeKind::failed, "f")).next, Next::wait);
  EXPECT_EQ(plan.ended(0, run_of(tests[0], OutcomeKind::passed, {})).next, Next::report);
  std::vector<std::pair<std::size_t, CompletedTest>> waiting = plan.take_waiting();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].first, 2u);
  EXPECT_EQ(waiting[0].second.outcome.kind, OutcomeKind::failed);
  EXPECT_EQ(waiting[0].second.captured_output, "f");
  EXPECT_TRUE(plan.take_waiting().empty());
}

// One thread: the retry runs at once, and the last failure decides.
TEST(RerunPlan, OneThreadRetriesAtOnceUntilTheRetriesAreSpent) {
  const std::array<TestEntry, 3> tests = three_tests();
  RerunPlan plan(tests, RerunCounts{1, 1}, 1, false);
  EXPECT_TRUE(plan.starting(0));
  EXPECT_EQ(plan.ended(0, run_of(tests[0], OutcomeKind::failed, "first")).next, Next::again);
  EXPECT_EQ(plan.size(), 3u);
  EXPECT_FALSE(plan.starting(0));
  RerunPlan::Decision last = plan.ended(0, run_of(tests[0], OutcomeKind::time_failed, "second\n"));
  ASSERT_EQ(last.next, Next::report);
  EXPECT_EQ(last.note, "");
  EXPECT_EQ(last.result.outcome.kind, OutcomeKind::time_failed);
  // Each run's output begins a line of its own.
  EXPECT_EQ(last.result.captured_output, "first\nsecond\n");
  EXPECT_EQ(last.result.runs, 2u);
}

// Repeated runs: one result when all are in, from the first failed run;
// fail-fast decides at the first failure; a test not run is reported once.
TEST(RerunPlan, RepeatedRunsGiveOneResultPerTest) {
  const std::array<TestEntry, 3> tests = three_tests();
  RerunPlan plan(tests, RerunCounts{0, 3}, 4, false);
  ASSERT_EQ(plan.size(), 9u);
  EXPECT_EQ(plan.position(4), 1u);
  EXPECT_EQ(plan.thread_id(4), 4u);
  EXPECT_EQ(plan.position_of_thread_id(4), 1u);
  EXPECT_EQ(plan.ended(3, run_of(tests[1], OutcomeKind::passed, "p")).next, Next::wait);
  EXPECT_EQ(plan.ended(5, run_of(tests[1], OutcomeKind::failed, "f1")).next, Next::wait);
  RerunPlan::Decision decided = plan.ended(4, run_of(tests[1], OutcomeKind::failed, "f2"));
  ASSERT_EQ(decided.next, Next::report);
  EXPECT_EQ(decided.result.outcome.kind, OutcomeKind::failed);
  EXPECT_EQ(decided.result.captured_output, "f1\nnote: failed 2 of 3 runs\n");
  EXPECT_EQ(decided.result.runs, 3u);

  EXPECT_EQ(plan.ended(6, run_of(tests[2], OutcomeKind::ignored, {})).next, Next::report);
  EXPECT_EQ(plan.ended(7, run_of(tests[2], OutcomeKind::ignored, {})).next, Next::wait);

  RerunPlan fast(tests, RerunCounts{0, 3}, 4, true);
  EXPECT_EQ(fast.ended(0, run_of(tests[0], OutcomeKind::passed, {})).next, Next::wait);
  RerunPlan::Decision first = fast.ended(1, run_of(tests[0], OutcomeKind::failed, "f"));
  ASSERT_EQ(first.next, Next::report);
  EXPECT_EQ(first.result.captured_output, "f\nnote: failed 1 of 2 runs\n");
  EXPECT_EQ(fast.ended(2, run_of(tests[0], OutcomeKind::failed, "f")).next, Next::wait);
}

}  // namespace
}  // namespace vesk::test_runner
