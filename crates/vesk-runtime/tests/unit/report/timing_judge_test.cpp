// Judging execution times against the limits to the nanosecond, and the
// three-decimal seconds of the time suffix.
#include "test_runner/report/timing.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace vesk::test_runner {
namespace {

using namespace std::chrono_literals;

// Checks judge_time, classify_time, format_seconds_3 and time_suffix on durations chosen around
// their limits, down to one nanosecond below. The judging tests share the options built here:
// integration and documentation tests get limits of their own, unit tests keep the default ones,
// and enforcement is on. A test that wants times reported but not enforced clears the flag on its
// own copy, so no state passes between tests.
TimingOptions enforcing() {
  TimingOptions timing;
  timing.integration = {200ms, 300ms};
  timing.documentation = {400ms, 700ms};
  timing.enforce = true;
  return timing;
}

TEST(TimingJudge, ReachingTheCriticalTimeExactlyFailsAPassedTest) {
  const struct {
    TestKind kind;
    Duration critical;
  } kinds[] = {
      {TestKind::unit, 100ms},  // the default
      {TestKind::integration, 300ms},
      {TestKind::documentation, 700ms},
      {TestKind::unclassified, 120s},  // fixed, whatever the options hold
  };
  const TimingOptions timing = enforcing();
  for (const auto& k : kinds) {
    // A default Outcome counts as passed. The limit itself already fails: an integration test at
    // 300ms becomes time_failed, while one at 299'999'999ns stays passed.
    EXPECT_EQ(judge_time(Outcome{}, k.critical, timing, k.kind).kind, OutcomeKind::time_failed)
        << static_cast<int>(k.kind);
    EXPECT_EQ(judge_time(Outcome{}, k.critical - 1ns, timing, k.kind).kind, OutcomeKind::passed)
        << static_cast<int>(k.kind);
  }
}

TEST(TimingJudge, OnlyAPassedOutcomeUnderEnforcementChanges) {
  TimingOptions reporting = enforcing();
  reporting.enforce = false;
  // An hour is far beyond the unit limit of 100ms, so only the cleared flag keeps this outcome
  // passed.
  EXPECT_EQ(judge_time(Outcome{}, 1h, reporting, TestKind::unit).kind, OutcomeKind::passed);

  const Outcome others[] = {
      {OutcomeKind::failed, ""},
      {OutcomeKind::failed_with_message, "test did not panic as expected"},
      {OutcomeKind::ignored, ""},
  };
  for (const Outcome& outcome : others) {
    // Enforcement is on and the time is over the limit, so the outcome survives only because it
    // had not passed to begin with.
    const Outcome judged = judge_time(outcome, 1h, enforcing(), TestKind::unit);
    EXPECT_EQ(judged.kind, outcome.kind);
    EXPECT_EQ(judged.message, outcome.message);
  }
}

TEST(TimingJudge, ClassifiesAtOrAboveEachLimit) {
  const TimeThreshold limits{50ms, 100ms};
  const struct {
    Duration time;
    TimeLevel level;
  } cases[] = {
      {0ns, TimeLevel::normal},       {50ms - 1ns, TimeLevel::normal}, {50ms, TimeLevel::warn},
      {100ms - 1ns, TimeLevel::warn}, {100ms, TimeLevel::critical},    {1h, TimeLevel::critical},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_time(c.time, limits), c.level) << c.time.count() << " ns";
  }
  // Equal limits leave no warn band.
  EXPECT_EQ(classify_time(500ms - 1ns, {500ms, 500ms}), TimeLevel::normal);
  // At 500ms both limits are reached at once, and critical has to win over warn.
  EXPECT_EQ(classify_time(500ms, {500ms, 500ms}), TimeLevel::critical);
}

TEST(TimingJudge, SecondsRoundToThreeDecimals) {
  const struct {
    Duration time;
    const char* text;
  } cases[] = {
      {0ns, "0.000"},
      {4ms, "0.004"},
      {499'999ns, "0.000"},
      // The seconds are rounded as the double they make, not as decimal
      // text: 0.0005 and 0.0015 lie just above their halves, 0.0045 just below.
      {500'000ns, "0.001"},
      {1'500'000ns, "0.002"},
      {4'500'000ns, "0.004"},
      {1'999'600'000ns, "2.000"},
      {120s, "120.000"},
      {3600s + 250ms, "3600.250"},
  };
  // 1.9996 s carries into the whole seconds as 2.000, and an hour stays 3600 seconds instead of
  // turning into a larger unit.
  for (const auto& c : cases) {
    EXPECT_EQ(format_seconds_3(c.time), c.text) << c.time.count() << " ns";
  }
  EXPECT_EQ(time_suffix(4ms), " <0.004s>");
}

}  // namespace
}  // namespace vesk::test_runner
