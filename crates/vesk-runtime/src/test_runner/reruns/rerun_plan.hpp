// Which runs a test gets when it may run more than once: again after a
// failure (retries), or a given number of times (repeated runs). The run
// loop asks the plan what each run is and hands it every run's result; the
// plan answers with the test's one result once its runs are over.
//
// Runs are numbered as the loop starts them. With repeated runs, each test's
// runs follow one another (test after test, so one thread shows each test's
// line whole) and are spread over the test threads. With retries, the first
// run of each test comes in the run order, and a retry comes after every
// test still to start; with one thread it runs at once instead, so that the
// test's line is never broken by another's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "test_runner/model/outcome.hpp"
#include "test_runner/options/rerun_counts.hpp"

namespace vesk::test_runner {

class RerunPlan {
 public:
  /// What the loop does after a run ended.
  enum class Next : std::uint8_t {
    report,  ///< report `result`: the test's runs are over
    wait,    ///< nothing to report yet (more runs to come, or already reported)
    again,   ///< one thread: run the same run again now
  };
  struct Decision {
    Next next = Next::wait;
    CompletedTest result{};
    /// For standard error, after the result: how a test that passed on a retry went.
    std::string note;
    /// A retry joined the runs still to start.
    bool added_run = false;
    /// The failed run kept until the test's result, for the journal; valid
    /// until the plan is asked again.
    const CompletedTest* held = nullptr;
  };

  RerunPlan(std::span<const TestEntry> tests, RerunCounts counts, std::size_t threads,
            bool fail_fast);

  /// The runs known so far; retries add to them.
  std::size_t size() const { return first_runs_ + retries_.size(); }
  const TestEntry& entry(std::size_t run) const;
  /// The test's place in the run order.
  std::size_t position(std::size_t run) const;
  /// The id a run's thread is known by (its crash, the tests running now):
  /// no two runs at once share one. A retried test's runs take its position.
  std::size_t thread_id(std::size_t run) const { return repeating() ? run : position(run); }
  /// The test a crashed run's thread id stands for.
  std::size_t position_of_thread_id(std::size_t id) const {
    return repeating() ? id / counts_.repeat : id;
  }
  /// The run was done before a crash restarted the program: it is skipped.
  bool done_before(std::size_t run) const { return skipped_.count(run) != 0; }
  /// Whether the start of every run, not only the test's first, goes into
  /// the journal: after a crash, it tells how many runs a retried test had.
  bool journals_every_start() const { return !repeating(); }

  /// Run `run` starts: whether this is the first start of its test here.
  bool starting(std::size_t run);
  /// Run `run` ended with `result`.
  Decision ended(std::size_t run, CompletedTest result);
  /// Run `run` was cut short (a stop signal): its test's result from what
  /// its runs did so far, unless that was reported already.
  std::optional<CompletedTest> cut_short(std::size_t run, CompletedTest result);

  /// The run was stopped: the results of the tests whose failed runs wait
  /// for a retry that will not come, by position.
  std::vector<std::pair<std::size_t, CompletedTest>> take_waiting();

  /// A crash restarted the program: the test at `position` had the runs
  /// `failed` before, as the journal kept them. With `started`, its start
  /// was reported already.
  void resume(std::size_t position, std::vector<CompletedTest> failed, bool started);
  /// The test at `position` crashed, its run before the crash counted with
  /// `resume`: the result of the crashed run, handed on as its run ended.
  Decision crashed(std::size_t position, CompletedTest result);

 private:
  /// What one test's runs did so far.
  struct TestRuns {
    std::size_t started = 0;  ///< in this image
    std::size_t ended = 0;
    std::size_t failed = 0;               ///< including those known only by their count
    std::vector<CompletedTest> failures;  ///< retries: each failed run kept
    /// Repeated runs: the first failed run, or the passing run that took longest.
    std::optional<CompletedTest> decided;
    /// The tests that ran beside its first failed run.
    std::vector<std::size_t> beside_first_failure;
    bool reported = false;
    bool resumed_started = false;
  };
  struct Retry {
    std::size_t position;
    TestEntry entry;  ///< runs alone when its test failed beside others
  };

  bool repeating() const { return counts_.repeat > 1; }
  /// `again_now`: a retry runs at once rather than after the tests still to start.
  Decision ended_retried(std::size_t run, std::size_t position, TestRuns& runs,
                         CompletedTest result, bool again_now);
  Decision ended_repeated(std::size_t position, TestRuns& runs, CompletedTest result);
  /// The names of the tests at `positions`, sorted, each once.
  std::vector<std::string_view> names_of(const std::vector<std::size_t>& positions) const;

  std::span<const TestEntry> tests_;
  RerunCounts counts_;
  std::size_t threads_;
  bool fail_fast_;
  std::size_t first_runs_;
  std::deque<Retry> retries_;
  std::unordered_map<std::size_t, TestRuns> runs_;
  /// Retries beside other tests: each running run's position, and the
  /// positions of the tests that ran beside it so far.
  std::unordered_map<std::size_t, std::vector<std::size_t>> beside_;
  /// The retry runs that run alone.
  std::unordered_set<std::size_t> alone_;
  std::unordered_set<std::size_t> skipped_;
};

}  // namespace vesk::test_runner
