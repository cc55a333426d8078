// Where the run reports, and how one event gets there: the journal first, so
// that a crash while the others are written repeats nothing and loses nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "test_runner/continuation/journal.hpp"
#include "test_runner/model/outcome.hpp"
#include "test_runner/report/formatter.hpp"
#include "test_runner/report/log_file.hpp"
#include "test_runner/report/output.hpp"

namespace vesk::test_runner {

/// Where the loop reports; `log` and `journal` may be null. The journal
/// sees every event before the formats do.
struct RunLoopSinks {
  Formatter* formatter;  ///< null only for a replay that no format sees
  OutputWriter* out;
  LogFile* log;
  Journal* journal = nullptr;
};

/// One event journalled and written: a crash meanwhile restarts the program
/// only once both are done (see Journal::begin_step). `journal` may be null.
class JournalStep {
 public:
  explicit JournalStep(Journal* journal) : journal_(journal) {
    if (journal_) journal_->begin_step();
  }
  ~JournalStep() {
    if (journal_) journal_->end_step();
  }
  JournalStep(const JournalStep&) = delete;
  JournalStep& operator=(const JournalStep&) = delete;

 private:
  Journal* journal_;
};

/// Reports one result: the journal first, then the log, the format and the
/// counts. A skip reason becomes the entry's ignore message, its text kept
/// in `state`.
void report_result(const RunLoopSinks& sinks, RunState& state, std::size_t position,
                   CompletedTest& result);

/// The steady clock as the journal and the crash handler read it.
std::int64_t monotonic_ns(std::chrono::steady_clock::time_point time);

}  // namespace vesk::test_runner
