// The one place that knows which class implements which format value.
#include "test_runner/formats/format_factory.hpp"

#include "test_runner/formats/pretty.hpp"

namespace vesk::test_runner {

// Turns a format kind into a formatter that the caller owns, one for runs and one for listings;
// the kinds named in each switch break out to the return after it, which makes the pretty one.
std::unique_ptr<Formatter> make_run_formatter(FormatKind kind, FormatContext context) {
  switch (kind) {
    case FormatKind::pretty:
    case FormatKind::terse:
    case FormatKind::json:
    case FormatKind::junit:
      break;
  }
  return make_pretty_formatter(context);
}

std::unique_ptr<Formatter> make_listing_formatter(FormatKind kind, OutputWriter& out) {
  switch (kind) {
    case FormatKind::pretty:
    case FormatKind::terse:
    case FormatKind::json:
    case FormatKind::junit:
      break;
  }
  return make_pretty_listing(out);
}

}  // namespace vesk::test_runner
