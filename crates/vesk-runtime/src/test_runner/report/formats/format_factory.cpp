// The one place that knows which class implements which format value.
#include "test_runner/report/formats/format_factory.hpp"

#include "test_runner/report/formats/ci_junit.hpp"
#include "test_runner/report/formats/json.hpp"
#include "test_runner/report/formats/junit.hpp"
#include "test_runner/report/formats/pretty.hpp"
#include "test_runner/report/formats/terse.hpp"

namespace vesk::test_runner {

// Chooses the formatter class for a format value, separately for a run, a report file and a
// listing, and hands the new object to the caller. The context is taken by value, so putting a
// default palette in it for the machine-read formats leaves the caller's copy as it was. A format
// value that a switch does not name ends in the pretty form.
std::unique_ptr<Formatter> make_run_formatter(FormatKind kind, FormatContext context) {
  switch (kind) {
    case FormatKind::pretty:
      return make_pretty_formatter(context);
    case FormatKind::terse:
      return make_terse_formatter(context);
    case FormatKind::json:
      context.palette = Palette();  // machine-read formats never colour
      return make_json_formatter(context);
    case FormatKind::junit:
      context.palette = Palette();
      return make_junit_formatter(context);
  }
  return make_pretty_formatter(context);
}

std::unique_ptr<Formatter> make_report_file_formatter(FormatKind kind, FormatContext context,
                                                      const CiSuiteIdentity& identity) {
  context.palette = Palette();
  // Report files know two forms only: junit gives the CI document, and every other value, pretty
  // and terse included, gives json.
  if (kind == FormatKind::junit) return std::make_unique<CiJunitFormatter>(context, identity);
  return make_json_formatter(context);
}

std::unique_ptr<Formatter> make_listing_formatter(FormatKind kind, OutputWriter& out) {
  switch (kind) {
    case FormatKind::terse:
      return make_terse_listing(out);
    case FormatKind::json:
      return make_json_listing(out);
    case FormatKind::pretty:
    case FormatKind::junit:
      break;
  }
  return make_pretty_listing(out);
}

}  // namespace vesk::test_runner
