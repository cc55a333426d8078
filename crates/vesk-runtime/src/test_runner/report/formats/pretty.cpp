// The pretty report, flushed piece by piece so an interrupted run shows all
// that was reported so far.
#include "test_runner/report/formats/pretty.hpp"

#include <string>

#include "test_runner/report/formats/console_pieces.hpp"
#include "test_runner/report/timing.hpp"
#include "test_runner/serial/number_format.hpp"

namespace vesk::test_runner {
namespace {

// Writes a run as one line per test followed by sections and a result line, and a listing as one
// line per entry followed by the counts. On one thread a test's line is made of two writes, its
// name at the start and the word at the result, so the two events of a test must follow each other
// directly; otherwise the whole line is written at the result. The mark behind a name is the first
// that applies, an expected panic before the compile marks, and an ignored test has none.
std::string_view mark_of(const TestEntry& entry) {
  if (entry.ignore) return {};
  if (entry.expected_failure.expected()) return "should panic";
  if (entry.compile_fail) return "compile fail";
  if (entry.compile_only) return "compile";
  return {};
}

class PrettyFormatter final : public Formatter {
 public:
  // Copies the context, but the writer is still reached through its pointer, so that must be set
  // and stay valid as long as the formatter is used.
  explicit PrettyFormatter(const FormatContext& context) : context_(context) {}

  void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override {
    write_run_header(out(), test_count, shuffle_seed);
  }

  void test_start(const TestEntry& entry) override {
    // With several threads other tests may start or finish before this one ends, and a word
    // written later could land behind the wrong name, so nothing is written yet.
    if (context_.one_thread) out().write(test_piece(entry));
  }

  void long_running(const TestEntry& entry) override { write_long_running_notice(out(), entry); }

  void test_result(const CompletedTest& result, const RunState& /*state*/) override {
    std::string text = context_.one_thread ? std::string() : test_piece(result.entry);
    text.append(result_word(result));
    // `time_text` reads both optionals without checking them, so this condition must hold before
    // it is called.
    if (result.exec_time && context_.timing) text.append(time_text(result));
    text.append("\n");
    out().write(text);
  }

  bool run_end(const RunState& state) override {
    // The successes section depends on the option alone and appears even when its list is empty,
    // as a bare title written twice. The failure sections are left out when they have nothing to
    // list.
    if (context_.show_output) write_section(out(), "successes", state.successes);
    if (state.failed != 0) {
      if (!state.failures.empty()) write_section(out(), "failures", state.failures);
      if (!state.time_failures.empty()) {
        write_section(out(), "failures (time limit exceeded)", state.time_failures);
      }
    }
    write_result_line(out(), state, context_.palette);
    return state.failed == 0;
  }

  // Each line is written from its event alone, and the end from the counts.
  bool depends_on_earlier_events() const override { return false; }

 private:
  OutputWriter& out() { return *context_.out; }

  // Gives "test a::b ... ", or "test a::b - should panic ... " for a test with a mark. The
  // trailing space separates the result word, which is appended directly.
  static std::string test_piece(const TestEntry& entry) {
    std::string text = "test ";
    text.append(entry.name);
    if (std::string_view mark = mark_of(entry); !mark.empty()) text.append(" - ").append(mark);
    text.append(" ... ");
    return text;
  }

  std::string result_word(const CompletedTest& result) const {
    const Palette& palette = context_.palette;
    switch (result.outcome.kind) {
      case OutcomeKind::passed:
        return palette.paint("ok", Colour::green);
      case OutcomeKind::failed:
      case OutcomeKind::failed_with_message:
        return palette.paint("FAILED", Colour::red);
      case OutcomeKind::time_failed:
        return palette.paint("FAILED (time limit exceeded)", Colour::red);
      case OutcomeKind::ignored:
        if (result.entry.ignore_message) {
          // The message is painted together with the word, so the whole of "ignored, MESSAGE" has
          // one colour.
          return palette.paint("ignored, " + std::string(*result.entry.ignore_message),
                               Colour::yellow);
        }
        return palette.paint("ignored", Colour::yellow);
      case OutcomeKind::bench:
        // Only the word is painted here; the colon and the message follow in plain text.
        return palette.paint("bench", Colour::cyan) + ": " + result.outcome.message;
    }
    return {};
  }

  // The limits depend on the kind of test, so the same time can be coloured for one kind and plain
  // for another. The colour does not decide the outcome, which is taken from the result's own
  // kind.
  std::string time_text(const CompletedTest& result) const {
    const Duration time = *result.exec_time;
    const std::string suffix = time_suffix(time);
    switch (classify_time(time, context_.timing->for_kind(result.entry.kind))) {
      case TimeLevel::critical:
        return context_.palette.paint(suffix, Colour::red);
      case TimeLevel::warn:
        return context_.palette.paint(suffix, Colour::yellow);
      case TimeLevel::normal:
        break;
    }
    return suffix;
  }

  FormatContext context_;
};

class PrettyListing final : public Formatter {
 public:
  explicit PrettyListing(OutputWriter& out) : out_(&out) {}

  void listed_test(const TestEntry& entry, ListingType type) override {
    std::string text(entry.name);
    text.append(type == ListingType::test ? ": test\n" : ": benchmark\n");
    out_->write(text);
  }

  void listing_end(const ListingCounts& counts) override {
    // The blank line sets the counts apart from the entries above, so an empty listing goes
    // without it and reads "0 tests, 0 benchmarks". One test alone ends in "\n1 test, 0
    // benchmarks\n".
    std::string text = counts.tests + counts.benchmarks > 0 ? "\n" : "";
    append_decimal(text, counts.tests);
    text.append(counts.tests == 1 ? " test, " : " tests, ");
    append_decimal(text, counts.benchmarks);
    text.append(counts.benchmarks == 1 ? " benchmark\n" : " benchmarks\n");
    out_->write(text);
  }

 private:
  OutputWriter* out_;
};

}  // namespace

std::unique_ptr<Formatter> make_pretty_formatter(const FormatContext& context) {
  return std::make_unique<PrettyFormatter>(context);
}

std::unique_ptr<Formatter> make_pretty_listing(OutputWriter& out) {
  return std::make_unique<PrettyListing>(out);
}

}  // namespace vesk::test_runner
