// The terse report and listing.
#include "test_runner/report/formats/terse.hpp"

#include <string>

#include "test_runner/report/formats/console_pieces.hpp"
#include "test_runner/serial/number_format.hpp"

namespace vesk::test_runner {
namespace {

// A full line holds 87 result characters: the counter is due when the column
// leaves this remainder.
constexpr std::size_t line_period = 88;
constexpr std::size_t line_last_column = 87;

}  // namespace

TerseFormatter::TerseFormatter(const FormatContext& context)
    : out_(*context.out), palette_(context.palette), show_output_(context.show_output) {}

void TerseFormatter::listed_test(const TestEntry& entry, ListingType type) {
  std::string line(entry.name);
  line.append(type == ListingType::test ? ": test\n" : ": benchmark\n");
  out_.write(line);
}

void TerseFormatter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  total_ = test_count;
  write_run_header(out_, test_count, shuffle_seed);
}

void TerseFormatter::long_running(const TestEntry& entry) {
  // Written where the output stands; the counters are left as they are.
  write_long_running_notice(out_, entry);
}

void TerseFormatter::test_result(const CompletedTest& result, const RunState& /*state*/) {
  switch (result.outcome.kind) {
    case OutcomeKind::passed:
      write_result_char(".", Colour::green);
      break;
    case OutcomeKind::ignored:
      write_result_char("i", Colour::yellow);
      break;
    case OutcomeKind::failed:
    case OutcomeKind::failed_with_message:
    case OutcomeKind::time_failed: {
      // A failure always stands on a line of its own.
      if (column_ != 0) write_progress();
      ++results_written_;
      std::string line(result.entry.name);
      line.append(" --- ").append(palette_.paint("FAILED", Colour::red)).append("\n");
      out_.write(line);
      break;
    }
    case OutcomeKind::bench:
      // No benchmark is ever run by this runner's programs.
      break;
  }
}

bool TerseFormatter::run_end(const RunState& state) {
  if (show_output_) write_section(out_, "successes", state.successes);
  // Written on the failed count, so a run whose only failures are time
  // failures still gets the headings; the time failures get no section.
  if (state.failed != 0) write_section(out_, "failures", state.failures);
  write_result_line(out_, state, palette_);

  if (total_ == 1 && state.ignored == 1 && state.ignored_tests.size() == 1) {
    const TestEntry& ignored = state.ignored_tests.front();
    if (ignored.ignore_message) {
      std::string note = "test: ";
      note.append(ignored.name).append(", ignore_message: ");
      note.append(*ignored.ignore_message).append("\n\n");
      out_.write(note);
    }
  }
  return state.failed == 0;
}

void TerseFormatter::write_result_char(std::string_view text, Colour colour) {
  out_.write(palette_.paint(text, colour));
  ++results_written_;
  ++column_;
  if (column_ % line_period == line_last_column) write_progress();
}

void TerseFormatter::write_progress() {
  std::string text = " ";
  append_decimal(text, results_written_);
  text.append("/");
  append_decimal(text, total_);
  text.append("\n");
  out_.write(text);
  column_ = 0;
}

std::unique_ptr<Formatter> make_terse_formatter(const FormatContext& context) {
  return std::make_unique<TerseFormatter>(context);
}

std::unique_ptr<Formatter> make_terse_listing(OutputWriter& out) {
  FormatContext context;
  context.out = &out;
  return std::make_unique<TerseFormatter>(context);
}

}  // namespace vesk::test_runner
