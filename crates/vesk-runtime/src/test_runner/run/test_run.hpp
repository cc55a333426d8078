// One run of the selected tests, from its options to the end of its reports,
// and how a run or a listing ends the process when it fails.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "test_runner/continuation/journal.hpp"
#include "test_runner/model/test_entry.hpp"
#include "test_runner/options/ci_settings.hpp"
#include "test_runner/options/environment.hpp"
#include "test_runner/options/run_options.hpp"
#include "test_runner/report/log_file.hpp"

namespace vesk::test_runner {

/// Runs the tests `options` select from `table` and ends every report.
/// `continued`: the journal of the same run, which a test's crash restarted.
/// Answers whether the run succeeded; ends the process when writing a report
/// fails or a stop signal ended the run.
bool run_selected_tests(std::span<const TestEntry> table, const RunOptions& options,
                        const Environment& environment, const CiSettings& ci,
                        const std::vector<std::string>& arguments,
                        std::unique_ptr<Journal> continued);

/// Ends the process with status 101. The counts and the leak report of the
/// tests that ran are kept whatever the run's status; the program's static
/// destructors are not run (a test may hang in one).
[[noreturn]] void exit_with_failure();

/// Says on standard error what failed `when`, and ends the process as above.
[[noreturn]] void fail_with_io_error(int error, std::string_view when = "listing tests");

/// The log file the options ask for, if any; `continued`: the run goes on
/// after a crash, and the file goes on too. Ends the process when it cannot
/// be opened.
std::unique_ptr<LogFile> open_log_file(const RunOptions& options, bool continued = false);

}  // namespace vesk::test_runner
