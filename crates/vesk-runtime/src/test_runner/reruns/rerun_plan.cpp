// The runs of tests that may run more than once, and when their result is decided.
#include "test_runner/reruns/rerun_plan.hpp"

#include <algorithm>
#include <utility>

#include "test_runner/reruns/run_merge.hpp"

namespace vesk::test_runner {
namespace {

// The time a run is compared by: measured whenever anything shows a time.
Duration time_of(const CompletedTest& run) {
  if (run.measured_time) return *run.measured_time;
  return run.exec_time.value_or(Duration(0));
}

}  // namespace

RerunPlan::RerunPlan(std::span<const TestEntry> tests, RerunCounts counts, std::size_t threads,
                     bool fail_fast)
    : tests_(tests),
      counts_(counts),
      threads_(threads),
      fail_fast_(fail_fast),
      first_runs_(tests.size() * (counts.repeat > 1 ? counts.repeat : 1)) {}

const TestEntry& RerunPlan::entry(std::size_t run) const {
  if (run < first_runs_) return tests_[repeating() ? run / counts_.repeat : run];
  return retries_[run - first_runs_].entry;
}

std::size_t RerunPlan::position(std::size_t run) const {
  if (run < first_runs_) return repeating() ? run / counts_.repeat : run;
  return retries_[run - first_runs_].position;
}

bool RerunPlan::starting(std::size_t run) {
  const std::size_t at = position(run);
  TestRuns& runs = runs_[at];
  const bool first = runs.started++ == 0 && !runs.resumed_started;
  // Only retries name the tests beside a failed run.
  if (!repeating() && threads_ > 1) {
    std::vector<std::size_t>& own = beside_[at];
    own.clear();
    for (auto& [other, beside] : beside_) {
      if (other == at) continue;
      beside.push_back(at);
      own.push_back(other);
    }
  }
  return first;
}

RerunPlan::Decision RerunPlan::ended(std::size_t run, CompletedTest result) {
  const std::size_t at = position(run);
  TestRuns& runs = runs_[at];
  if (runs.reported) return {};
  ++runs.ended;
  // A test that is not run is reported once, however many runs it had.
  if (result.outcome.kind == OutcomeKind::ignored || result.outcome.kind == OutcomeKind::bench) {
    runs.reported = true;
    beside_.erase(at);
    return {Next::report, std::move(result), {}, false};
  }
  return repeating() ? ended_repeated(at, runs, std::move(result))
                     : ended_retried(run, at, runs, std::move(result), threads_ <= 1);
}

RerunPlan::Decision RerunPlan::ended_retried(std::size_t run, std::size_t at, TestRuns& runs,
                                             CompletedTest result, bool again_now) {
  std::vector<std::size_t> beside;
  if (auto found = beside_.find(at); found != beside_.end()) {
    beside = std::move(found->second);
    beside_.erase(found);
  }
  const bool alone = alone_.erase(run) != 0;
  if (!result.outcome.counts_as_failure()) {
    runs.reported = true;
    if (runs.failed == 0) return {Next::report, std::move(result), {}, false};
    const std::size_t failed = runs.failed;
    // Passing alone after failing beside others points at what it shares.
    const std::vector<std::string_view> suspects =
        alone ? names_of(runs.beside_first_failure) : std::vector<std::string_view>();
    std::string note = flaky_note(result.entry.name, failed, failed + 1, suspects);
    return {Next::report, merge_retried(std::move(runs.failures), std::move(result)),
            std::move(note), false};
  }
  if (runs.failed++ == 0) runs.beside_first_failure = beside;
  if (runs.failed > counts_.retries) {
    runs.reported = true;
    return {Next::report, merge_retried(std::move(runs.failures), std::move(result)), {}, false};
  }
  runs.failures.push_back(std::move(result));
  const CompletedTest* held = &runs.failures.back();
  if (again_now) return {Next::again, {}, {}, false, held};
  Retry retry{at, tests_[at]};
  // The first retry of a test that failed beside others runs alone.
  if (runs.failed == 1 && !beside.empty()) {
    retry.entry.exclusive = true;
    alone_.insert(first_runs_ + retries_.size());
  }
  retries_.push_back(std::move(retry));
  return {Next::wait, {}, {}, true, held};
}

RerunPlan::Decision RerunPlan::ended_repeated(std::size_t at, TestRuns& runs,
                                              CompletedTest result) {
  if (result.outcome.counts_as_failure()) {
    if (runs.failed++ == 0) runs.decided = std::move(result);
  } else if (runs.failed == 0 && (!runs.decided || time_of(result) > time_of(*runs.decided))) {
    runs.decided = std::move(result);
  }
  const bool stop_now = fail_fast_ && runs.failed > 0;
  if (!stop_now && runs.ended < counts_.repeat) return {};
  runs.reported = true;
  CompletedTest decided = std::move(*runs.decided);
  const std::size_t failed = runs.failed;
  const std::size_t ended = runs.ended;
  // Once all its runs are in, nothing of the test is needed any more.
  if (!stop_now) runs_.erase(at);
  return {Next::report, merge_repeated(std::move(decided), failed, ended), {}, false};
}

std::optional<CompletedTest> RerunPlan::cut_short(std::size_t run, CompletedTest result) {
  const std::size_t at = position(run);
  TestRuns& runs = runs_[at];
  if (runs.reported) return std::nullopt;
  runs.reported = true;
  beside_.erase(at);
  if (repeating()) {
    ++runs.ended;
    ++runs.failed;
    // The runs that failed before say more than the one stopped.
    CompletedTest decided = runs.failed > 1 ? std::move(*runs.decided) : std::move(result);
    return merge_repeated(std::move(decided), runs.failed, runs.ended);
  }
  return merge_retried(std::move(runs.failures), std::move(result));
}

std::vector<std::pair<std::size_t, CompletedTest>> RerunPlan::take_waiting() {
  std::vector<std::pair<std::size_t, CompletedTest>> waiting;
  for (auto& [at, runs] : runs_) {
    if (runs.reported || runs.failures.empty()) continue;
    runs.reported = true;
    CompletedTest last = std::move(runs.failures.back());
    runs.failures.pop_back();
    waiting.emplace_back(at, merge_retried(std::move(runs.failures), std::move(last)));
  }
  std::sort(waiting.begin(), waiting.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return waiting;
}

void RerunPlan::resume(std::size_t position, std::vector<CompletedTest> failed, bool started) {
  TestRuns& runs = runs_[position];
  runs.failed = failed.size();
  runs.ended = failed.size();
  runs.failures = std::move(failed);
  runs.resumed_started = started;
}

RerunPlan::Decision RerunPlan::crashed(std::size_t position, CompletedTest result) {
  TestRuns& runs = runs_[position];
  runs.resumed_started = true;
  ++runs.ended;
  if (repeating()) {
    // The crashed run stands for one of the test's runs.
    skipped_.insert(position * counts_.repeat);
    return ended_repeated(position, runs, std::move(result));
  }
  // With one thread its retry is the run at its place in the run order,
  // which the loop has yet to reach.
  const bool serial = threads_ <= 1;
  // Who ran beside it died with the image; a crash may well come from what
  // tests share, so its first retry runs alone all the same.
  if (!serial) beside_[position].clear();
  Decision decision = ended_retried(position, position, runs, std::move(result), serial);
  if (decision.next == Next::again) {
    decision.next = Next::wait;
    return decision;
  }
  skipped_.insert(position);
  if (decision.added_run && runs.failed == 1) {
    retries_.back().entry.exclusive = true;
    alone_.insert(first_runs_ + retries_.size() - 1);
  }
  return decision;
}

std::vector<std::string_view> RerunPlan::names_of(const std::vector<std::size_t>& positions) const {
  std::vector<std::string_view> names;
  names.reserve(positions.size());
  for (const std::size_t at : positions) names.push_back(tests_[at].name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace vesk::test_runner
