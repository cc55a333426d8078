// The pieces the pretty and terse reports share.
#include "test_runner/report/formats/console_pieces.hpp"

#include <algorithm>
#include <string>

#include "test_runner/report/timing.hpp"
#include "test_runner/serial/number_format.hpp"
#include "test_runner/serial/utf8.hpp"

namespace vesk::test_runner {
// Builds the text blocks of the console reports from the arguments alone, with no state kept
// between calls. The header, the notice and a section are each put together in one string and
// handed over in a single write, while the result line takes three, with the painted word in the
// middle. The order of the blocks is left to the caller: header first, sections and then the
// result line at the end.
void write_run_header(OutputWriter& out, std::size_t test_count,
                      std::optional<std::uint64_t> shuffle_seed) {
  std::string text = "\nrunning ";
  append_decimal(text, test_count);
  text.append(test_count == 1 ? " test" : " tests");
  if (shuffle_seed) {
    text.append(" (shuffle seed: ");
    append_decimal(text, *shuffle_seed);
    text.append(")");
  }
  text.append("\n");
  out.write(text);
}

void write_long_running_notice(OutputWriter& out, const TestEntry& entry) {
  std::string text = "test ";
  text.append(entry.name).append(" has been running for over 60 seconds\n");
  out.write(text);
}

void write_section(OutputWriter& out, std::string_view title,
                   const std::vector<TestWithOutput>& tests) {
  std::string text = "\n";
  text.append(title).append(":\n");
  // The extra blank line belongs to the output blocks, so it is written only when at least one
  // test has output. Without any, a section titled "failures" reads "\nfailures:\n\nfailures:\n"
  // followed by the names.
  const bool any_output = std::any_of(
      tests.begin(), tests.end(), [](const TestWithOutput& test) { return !test.output.empty(); });
  if (any_output) {
    text.append("\n");
    for (const TestWithOutput& test : tests) {
      if (test.output.empty()) continue;
      text.append("---- ").append(test.entry.name).append(" stdout ----\n");
      text.append(to_utf8_lossy(test.output)).append("\n");
    }
  }
  text.append("\n").append(title).append(":\n");

  // Sorts views of the names and leaves `tests` as it is: the output blocks above keep the order
  // the tests came in, while this list is alphabetical by bytes. The views stay valid because
  // `tests` outlives the call.
  std::vector<std::string_view> names;
  names.reserve(tests.size());
  for (const TestWithOutput& test : tests) names.push_back(test.entry.name);
  std::sort(names.begin(), names.end());
  for (std::string_view name : names) text.append("    ").append(name).append("\n");
  out.write(text);
}

void write_result_line(OutputWriter& out, const RunState& state, const Palette& palette) {
  out.write("\ntest result: ");
  // The word depends on the failed count alone, so a run in which no test ran also reads "ok".
  out.write(state.failed == 0 ? palette.paint("ok", Colour::green)
                              : palette.paint("FAILED", Colour::red));
  std::string text = ". ";
  append_decimal(text, state.passed);
  text.append(" passed; ");
  append_decimal(text, state.failed);
  text.append(" failed; ");
  append_decimal(text, state.ignored);
  text.append(" ignored; ");
  append_decimal(text, state.measured);
  text.append(" measured; ");
  append_decimal(text, state.filtered_out);
  text.append(" filtered out; finished in ").append(format_seconds_2(state.duration));
  text.append("s\n\n");
  out.write(text);
}

}  // namespace vesk::test_runner
