// The help text: usage line, one row per option, closing paragraphs.
#include "test_runner/options/help.hpp"

#include <vector>

namespace vesk::test_runner {
namespace {

// Builds the help text from the option table. `help_text` joins the usage line, one `option_row`
// for each option that is not hidden, and the fixed closing paragraphs. A row puts the option's
// names on the left and its description, wrapped by `reflow_line`, in a column on the right.
// Widths are counted in characters, not bytes, so that text beyond ASCII still lines up.
constexpr std::size_t description_column = 24;
// Together with the column above, this keeps description rows within 24 + 54 = 78 characters.
constexpr std::size_t description_width = 54;

// Printed as it stands, without reflow, so its line breaks have to be kept by hand.
constexpr std::string_view closing_paragraphs =
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "Use --no-capture, or VESK_TEST_NOCAPTURE set to anything but \"0\", to disable it.\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n"
    "    test entry - A function in the test table that runs as a test and passes\n"
    "        when it returns normally.\n"
    "    benchmark entry - A function in the test table that is measured as a\n"
    "        benchmark when --bench is given.\n"
    "    ExpectedFailure::any() or ExpectedFailure::containing(\"text\") - The test\n"
    "        passes only when it stops with a failure report; with the second form\n"
    "        the report's message must also contain \"text\".\n"
    "    ignore = true, with an optional ignore_message - The test is not run\n"
    "        unless --ignored or --include-ignored is given; the message is shown\n"
    "        next to its \"ignored\" result.\n";

// Compares with fixed ASCII characters, so the locale has no influence and bytes of a longer UTF-8
// character never match.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Width in characters: every byte that does not continue a UTF-8 sequence.
std::size_t width_of(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    // A two-byte character such as 0xC3 0xA9 counts once: 0xC3 masks to 0xC0 and is counted, 0xA9
    // masks to 0x80 and is not.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Fills rows of at most `description_width` characters with the words of one
// line; a word longer than that stands alone.
void reflow_line(std::string_view line, std::vector<std::string>& rows) {
  std::string row;
  std::size_t row_width = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_space(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_space(line[at])) ++at;
    // Only spaces were left, so there is no word to place.
    if (start == at) break;
    const std::string_view word = line.substr(start, at - start);
    const std::size_t word_width = width_of(word);
    // The 1 is the space before the word. At a row width of 50, a word of 3 still fits (54), while
    // one of 4 starts a new row.
    if (!row.empty() && row_width + 1 + word_width > description_width) {
      rows.push_back(std::move(row));
      // A moved-from string has no specified content, so it is cleared before reuse.
      row.clear();
      row_width = 0;
    }
    if (!row.empty()) {
      row.push_back(' ');
      ++row_width;
    }
    row.append(word);
    row_width += word_width;
  }
  if (!row.empty()) rows.push_back(std::move(row));
}

}  // namespace

std::string option_row(const OptionSpec& spec) {
  std::string row = "    ";
  if (spec.short_name != '\0') {
    row.push_back('-');
    row.push_back(spec.short_name);
    row.append(spec.long_name.empty() ? " " : ", ");
  } else {
    // As wide as a short name with its comma and space, so long names line up.
    row.append("    ");
  }
  if (!spec.long_name.empty()) row.append("--").append(spec.long_name).append(" ");
  row.append(spec.value_hint);

  const std::string indent(description_column, ' ');
  const std::size_t width = width_of(row);
  // "-h, --help " after the indent is 15 wide and gets 9 spaces. At 24 or more the description
  // starts on the next line.
  if (width < description_column) {
    row.append(description_column - width, ' ');
  } else {
    row.append("\n").append(indent);
  }

  std::vector<std::string> rows;
  std::string_view help = trim(spec.help);
  // Line breaks in the help are kept as row breaks, but a blank line yields no row.
  while (!help.empty()) {
    const std::size_t end = help.find('\n');
    reflow_line(help.substr(0, end), rows);
    help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The first row already stands at the column.
    if (i > 0) row.append("\n").append(indent);
    row.append(rows[i]);
  }
  return row;
}

std::string help_text(std::string_view program) {
  std::string text = "Usage: ";
  text.append(program).append(" [OPTIONS] [FILTERS...]\n\nOptions:\n");
  bool first = true;
  for (const OptionSpec& spec : option_table()) {
    if (spec.hidden) continue;
    // Rows carry no line end of their own, so the break goes between them.
    if (!first) text.push_back('\n');
    text.append(option_row(spec));
    first = false;
  }
  text.append("\n\n\n").append(closing_paragraphs);
  return text;
}

}  // namespace vesk::test_runner
