// The end sections and the result line shared by the pretty and terse reports.
#include "test_runner/formats/end_sections.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "test_runner/serial/utf8.hpp"
#include "test_runner/timing.hpp"

namespace vesk::test_runner {
namespace {

// Builds the tail of a report as plain text and hands it to the output writer. A section is
// assembled in one string and written in a single call, while the result line goes out in three
// parts around the painted verdict. Neither function changes the tests or the run state it reads.
void append_count(std::string& out, std::size_t value) {
  // A 64-bit count has at most 20 digits, so the buffer cannot run out and `ec` needs no check.
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

}  // namespace

void write_section(OutputWriter& out, std::string_view title,
                   const std::vector<TestWithOutput>& tests) {
  std::string text = "\n";
  text.append(title).append(":\n");
  // Without any output the blocks and their leading blank line are dropped, leaving the two titles
  // one blank line apart.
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

  // Sorting views leaves `tests` untouched: the blocks above keep the order given, only this list
  // is sorted.
  std::vector<std::string_view> names;
  names.reserve(tests.size());
  for (const TestWithOutput& test : tests) names.push_back(test.entry.name);
  std::sort(names.begin(), names.end());
  for (std::string_view name : names) text.append("    ").append(name).append("\n");
  out.write(text);
}

void write_result_line(OutputWriter& out, const RunState& state, const Palette& palette) {
  out.write("\ntest result: ");
  // Failures alone decide the verdict; a run with no tests is "ok".
  out.write(state.failed == 0 ? palette.paint("ok", Colour::green)
                              : palette.paint("FAILED", Colour::red));
  std::string text = ". ";
  append_count(text, state.passed);
  text.append(" passed; ");
  append_count(text, state.failed);
  text.append(" failed; ");
  append_count(text, state.ignored);
  text.append(" ignored; ");
  append_count(text, state.measured);
  text.append(" measured; ");
  append_count(text, state.filtered_out);
  text.append(" filtered out; finished in ").append(format_seconds_2(state.duration));
  text.append("s\n\n");
  out.write(text);
}

}  // namespace vesk::test_runner
