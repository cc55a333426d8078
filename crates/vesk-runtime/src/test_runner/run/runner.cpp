// The runner's static entry: command line, then help, a listing or a run.
#include "test_runner/run/runner.hpp"

#include <unistd.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rt/arguments.hpp"
#include "rt/output/print.hpp"
#include "rt/output/standard_descriptors.hpp"
#include "rt/process.hpp"
#include "test_runner/continuation/continuation.hpp"
#include "test_runner/continuation/crash_keeper.hpp"
#include "test_runner/options/ci_settings.hpp"
#include "test_runner/options/command_line.hpp"
#include "test_runner/options/environment.hpp"
#include "test_runner/report/formats/format_factory.hpp"
#include "test_runner/report/log_file.hpp"
#include "test_runner/report/marker_files.hpp"
#include "test_runner/report/tag_listing.hpp"
#include "test_runner/run/console_sink.hpp"
#include "test_runner/run/selection.hpp"
#include "test_runner/run/test_run.hpp"
#include "test_runner/table/table_check.hpp"

namespace vesk::test_runner {
namespace {

// `tags_file`: where the listed tests' tags go too, if anywhere.
void list_tests(std::span<const TestEntry> table, const RunOptions& options,
                const std::optional<std::string>& tags_file) {
  const Selection selection = select_tests(table, options);
  std::unique_ptr<LogFile> log = open_log_file(options);
  FdSink stdout_sink(STDOUT_FILENO);
  // A listing is read whole, not watched line by line: a few large writes.
  BatchingSink batched(stdout_sink);
  OutputWriter out(batched);
  std::unique_ptr<Formatter> formatter = make_listing_formatter(options.format, out);

  ListingCounts counts;
  formatter->listing_start();
  for (const TestEntry& entry : selection.tests) {
    formatter->listed_test(entry, ListingType::test);
    if (log) log->write_listed(entry, ListingType::test);
    ++counts.tests;
    if (entry.ignore) ++counts.ignored;
  }
  formatter->listing_end(counts);
  out.flush();
  if (out.failed()) fail_with_io_error(out.error());
  if (log && log->failed()) fail_with_io_error(log->error());
  if (tags_file) {
    if (const int error = write_tag_listing(*tags_file, selection.tests)) {
      fail_with_io_error(error);
    }
  }
}

}  // namespace

void test_main_static(std::span<const TestEntry> tests) {
  rt::process_setup();
  // Before anything else: this may be the same run, restarted by a crash.
  std::unique_ptr<Journal> continued = take_continued_journal();
  refuse_if_unrunnable(check_table(tests));
  // With the table ready: from here a further crash costs a child process
  // rather than a program start.
  if (continued) continued = keep_run_going(std::move(continued));
  const std::vector<std::string> arguments = rt::process_arguments();
  const Environment environment = Environment::from_process();
  ParsedCommandLine parsed = parse_command_line(arguments, environment);

  if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
    (void)rt::write_all(rt::console_descriptor(rt::Stream::err), "error: " + error->message + "\n");
    exit_with_failure();
  }
  if (const auto* help = std::get_if<ShowHelp>(&parsed)) {
    if (int error = rt::write_all(STDOUT_FILENO, help->text)) fail_with_io_error(error);
    return;
  }
  const RunOptions& options = std::get<RunOptions>(parsed);
  // A run restarted by a crash said so already.
  if (options.logfile && !continued) {
    (void)rt::write_all(rt::console_descriptor(rt::Stream::err),
                        "warning: `--logfile` is deprecated");
  }

  if (options.list) {
    list_tests(tests, options, environment.list_tags_file);
    return;
  }
  const auto ci = read_ci_settings(environment);
  if (const auto* error = std::get_if<std::string>(&ci)) {
    (void)rt::write_all(rt::console_descriptor(rt::Stream::err), "error: " + *error + "\n");
    exit_with_failure();
  }
  if (!run_selected_tests(tests, options, environment, std::get<CiSettings>(ci), arguments,
                          std::move(continued))) {
    exit_with_failure();
  }
  remove_premature_exit_file();
}

}  // namespace vesk::test_runner
