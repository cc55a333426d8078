// Parsing the runner's command line: syntax first, then the checks in their fixed order.
#include "test_runner/options/command_line.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "rt/failures/panic.hpp"
#include "test_runner/options/help.hpp"
#include "test_runner/options/option_table.hpp"
#include "test_runner/options/time_thresholds.hpp"
#include "test_runner/options/unsigned_parse.hpp"
#include "test_runner/serial/utf8.hpp"

namespace vesk::test_runner {
namespace {

// Turns arguments and environment into run options, a help text or an error message, in stages
// that share one `Occurrences`. `read_arguments` fills it, knowing only the option table;
// `apply_experimental` and `apply_values` then read it and write `RunOptions`. Each stage returns
// at its first problem, so the order of the checks decides which of several mistakes the user
// sees. Whether experimental options are allowed must be settled before the two apply steps, since
// both take it as input. Returned messages become a `CommandLineError`, while bad UTF-8 and a
// malformed seed variable panic instead.
constexpr std::string_view channel_suffix =
    " only accepted on the experimental channel with -Z unstable-options";

// What the arguments said, before any meaning is given to it.
struct Occurrences {
  // Both arrays are indexed by the numeric value of an `OptionId`, so the ids must stay within 0
  // to `option_count` - 1.
  std::array<std::size_t, option_count> count{};
  std::array<std::string, option_count> value;
  std::vector<std::string> skip;
  std::vector<std::string> filters;

  bool given(OptionId id) const { return count[static_cast<std::size_t>(id)] > 0; }
  const std::string& value_of(OptionId id) const { return value[static_cast<std::size_t>(id)]; }

  // Every occurrence is counted, even of an option that may not be repeated; `read_arguments`
  // judges the counts once all arguments are in.
  void record(const OptionSpec& spec, std::string option_value = {}) {
    const auto index = static_cast<std::size_t>(spec.id);
    ++count[index];
    if (spec.id == OptionId::skip) {
      skip.push_back(std::move(option_value));
    } else {
      // A later occurrence overwrites an earlier value, so only `skip` keeps all of its values.
      value[index] = std::move(option_value);
    }
  }
};

// For example, "Option ", "color" and " given more than once" give: Option 'color' given more than
// once.
std::string quoted_name_message(std::string_view before, std::string_view name,
                                std::string_view after) {
  std::string message(before);
  message.append("'").append(name).append("'").append(after);
  return message;
}

// Arguments are checked up front so every later step can treat them as text.
void require_utf8(std::span<const std::string> args) {
  // Starts at 0, so the program name is checked too; the help text prints it.
  for (std::size_t index = 0; index < args.size(); ++index) {
    if (is_valid_utf8(args[index])) continue;
    // A 64-bit index has at most 20 digits. `to_chars` writes no terminator, which is why the text
    // is appended as the range up to `end`.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, index);
    std::string message = "command-line argument ";
    message.append(digits, end).append(" is not valid UTF-8: ").append(to_utf8_lossy(args[index]));
    rt::panic(message);
  }
}

// Length of the UTF-8 character that starts with `lead`, in valid text.
std::size_t character_length(char lead) {
  // Where plain `char` is signed, a lead byte such as 0xC3 is negative and would pass the first
  // test as a one-byte character; the cast prevents that.
  const auto byte = static_cast<unsigned char>(lead);
  if (byte < 0x80) return 1;
  if (byte < 0xE0) return 2;
  if (byte < 0xF0) return 3;
  return 4;
}

// Reads args[1..] by the syntax rules; returns the first syntax problem.
std::optional<std::string> read_arguments(std::span<const std::string> args, Occurrences& out) {
  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument are filters, as is everything after "--", even text that
    // looks like an option.
    if (options_ended || arg.size() < 2 || arg.front() != '-') {
      out.filters.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg.starts_with("--")) {
      const std::string_view body = std::string_view(arg).substr(2);
      const std::size_t equals = body.find('=');
      // Without an equals sign `equals` is `npos`, and the name is the whole body. Only the first
      // one splits: "--skip=a=b" gives the name "skip" and the value "a=b".
      const std::string_view name = body.substr(0, equals);
      const OptionSpec* spec = find_long_option(name);
      if (spec == nullptr) return quoted_name_message("Unrecognized option: ", name, "");
      if (equals != std::string_view::npos) {
        if (!spec->takes_value()) {
          return quoted_name_message("Option ", name, " does not take an argument");
        }
        out.record(*spec, std::string(body.substr(equals + 1)));
      } else if (!spec->takes_value()) {
        out.record(*spec);
      } else if (i + 1 < args.size()) {
        // The next argument is taken as the value whatever it looks like, so "--skip --list" skips
        // tests by the text "--list" and does not list. The increment keeps the loop from reading
        // it again.
        out.record(*spec, args[++i]);
      } else {
        return quoted_name_message("Argument to option ", name, " missing");
      }
      continue;
    }
    // A group of short options; a character is one name, however many bytes it takes.
    std::size_t at = 1;
    while (at < arg.size()) {
      const std::string_view name = std::string_view(arg).substr(at, character_length(arg[at]));
      // Moves past the name before the lookup, so that below `at` marks either the next option of
      // the group or the start of an attached value.
      at += name.size();
      const OptionSpec* spec = find_short_option(name);
      if (spec == nullptr) return quoted_name_message("Unrecognized option: ", name, "");
      if (!spec->takes_value()) {
        out.record(*spec);
        continue;
      }
      // The rest of the group is the value: "-Zunstable-options" records "unstable-options" for
      // `Z`. With nothing left, as in "-Z", the next argument is used.
      if (at < arg.size()) {
        out.record(*spec, arg.substr(at));
      } else if (i + 1 < args.size()) {
        out.record(*spec, args[++i]);
      } else {
        return quoted_name_message("Argument to option ", name, " missing");
      }
      // The value has used up the group, so no further letters are read from it.
      break;
    }
  }
  // Runs after the whole line is read, so an unknown option or a missing value is reported before
  // a repeated one. With several repeated options, the first in table order is named.
  for (const OptionSpec& spec : option_table()) {
    if (!spec.repeatable && out.count[static_cast<std::size_t>(spec.id)] > 1) {
      return quoted_name_message("Option ", spec.display_name(), " given more than once");
    }
  }
  return std::nullopt;
}

// A variable counts as set only when it holds text.
const std::string* text_value(const std::optional<std::string>& value) {
  // The pointer refers into the caller's optional and must not outlive it. Bytes that are not
  // UTF-8 count as unset here and raise no error.
  return value && is_valid_utf8(*value) ? &*value : nullptr;
}

std::string flag_refusal(OptionId id) {
  std::string message = "The \"";
  message.append(option_spec(id).long_name).append("\" flag is").append(channel_suffix);
  return message;
}

// `what` completes "must be", and the parser's own reason follows in brackets.
std::string number_refusal(std::string_view option, std::string_view what,
                           UnsignedParseError error) {
  std::string message = "argument for --";
  message.append(option)
      .append(" must be ")
      .append(what)
      .append(" (error: ")
      .append(parse_error_reason(error))
      .append(")");
  return message;
}

// The experimental options, in their fixed order; fills `options` as it goes.
std::optional<std::string> apply_experimental(const Occurrences& given, bool experimental,
                                              const Environment& environment, RunOptions& options) {
  // All five flags are checked before any is applied, and the list's order, not the order on the
  // command line, picks the one named in the refusal.
  for (const OptionId id : {OptionId::force_run_in_process, OptionId::exclude_should_panic,
                            OptionId::fail_fast, OptionId::report_time, OptionId::ensure_time}) {
    if (given.given(id) && !experimental) return flag_refusal(id);
  }
  options.force_run_in_process = given.given(OptionId::force_run_in_process);
  options.exclude_should_panic = given.given(OptionId::exclude_should_panic);
  options.fail_fast = given.given(OptionId::fail_fast);
  // Either flag turns timing on; the second argument tells whether `ensure_time` was among them.
  if (given.given(OptionId::report_time) || given.given(OptionId::ensure_time)) {
    options.timing = read_timing_options(environment, given.given(OptionId::ensure_time));
  }

  if (given.given(OptionId::shuffle)) {
    if (!experimental) return flag_refusal(OptionId::shuffle);
    options.shuffle = true;
  } else if (experimental) {
    // The variable is consulted only when the flag is absent and experimental options are allowed;
    // "0" leaves shuffling off, other text such as "1" turns it on.
    const std::string* value = text_value(environment.shuffle);
    options.shuffle = value != nullptr && *value != "0";
  }

  if (given.given(OptionId::shuffle_seed)) {
    if (!experimental) return std::string("The \"shuffle-seed\" option is").append(channel_suffix);
    const auto parsed = parse_unsigned(given.value_of(OptionId::shuffle_seed));
    if (const auto* error = std::get_if<UnsignedParseError>(&parsed)) {
      return number_refusal("shuffle-seed", "a number", *error);
    }
    options.shuffle_seed = std::get<std::uint64_t>(parsed);
  } else if (experimental) {
    // A seed on the command line wins, and then the variable is not even parsed, so a malformed
    // one does no harm. Without experimental options it is ignored as well.
    if (const std::string* value = text_value(environment.shuffle_seed)) {
      const auto parsed = parse_unsigned(*value);
      if (std::holds_alternative<UnsignedParseError>(parsed)) {
        std::string message(variable::shuffle_seed);
        message.append(" is `").append(*value).append("`, should be a number.");
        rt::panic(message);
      }
      options.shuffle_seed = std::get<std::uint64_t>(parsed);
    }
  }
  // A seed implies shuffling from either source, even when the shuffle variable is "0". This must
  // come after both settings are read.
  if (options.shuffle_seed) options.shuffle = true;
  return std::nullopt;
}

// `--test-threads`, `--color` and `--format`, in that order.
std::optional<std::string> apply_values(const Occurrences& given, bool experimental,
                                        RunOptions& options) {
  if (given.given(OptionId::test_threads)) {
    // The largest `size_t` is passed as the bound because the result is narrowed to that type
    // below.
    const auto parsed = parse_unsigned(given.value_of(OptionId::test_threads),
                                       std::numeric_limits<std::size_t>::max());
    if (const auto* error = std::get_if<UnsignedParseError>(&parsed)) {
      return number_refusal("test-threads", "a number > 0", *error);
    }
    const auto threads = std::get<std::uint64_t>(parsed);
    // Zero parses as a number, so it needs a refusal of its own.
    if (threads == 0) return std::string("argument for --test-threads must not be 0");
    options.test_threads = static_cast<std::size_t>(threads);
  }

  if (given.given(OptionId::color)) {
    const std::string& value = given.value_of(OptionId::color);
    if (value == "auto") {
      options.colour = ColourChoice::auto_detect;
    } else if (value == "always") {
      options.colour = ColourChoice::always;
    } else if (value == "never") {
      options.colour = ColourChoice::never;
    } else {
      return "argument for --color must be auto, always, or never (was " + value + ")";
    }
  }

  if (given.given(OptionId::format)) {
    const std::string& value = given.value_of(OptionId::format);
    if (value == "pretty") {
      options.format = FormatKind::pretty;
    } else if (value == "terse") {
      options.format = FormatKind::terse;
    } else if (value == "json" || value == "junit") {
      // These two formats are recognised before the experimental check, so that an ordinary run is
      // told about the channel and not that the format is unknown.
      if (!experimental) return "The \"" + value + "\" format is" + std::string(channel_suffix);
      options.format = value == "json" ? FormatKind::json : FormatKind::junit;
    } else {
      return "argument for --format must be pretty, terse, json or junit (was " + value + ")";
    }
  } else if (given.given(OptionId::quiet)) {
    // `quiet` counts only when no format is given: with "--quiet --format pretty" the result is
    // pretty.
    options.format = FormatKind::terse;
  }
  return std::nullopt;
}

}  // namespace

ParsedCommandLine parse_command_line(std::span<const std::string> args,
                                     const Environment& environment) {
  // Must come first: `character_length` relies on valid UTF-8 when it steps through a group of
  // short options.
  require_utf8(args);

  Occurrences given;
  if (auto problem = read_arguments(args, given)) return CommandLineError{std::move(*problem)};

  // Help wins over every check of meaning below, so it is shown even beside a bad colour or a
  // refused flag, but a syntax problem above still ends in an error.
  if (given.given(OptionId::help)) {
    return ShowHelp{help_text(args.empty() ? std::string_view("...") : args.front())};
  }

  bool experimental = false;
  if (given.given(OptionId::unstable)) {
    // The variable alone enables nothing; it only permits `Z`, which must then carry the one
    // accepted value. A missing variable is reported before a wrong value.
    if (text_value(environment.experimental) == nullptr) {
      return CommandLineError{"the option `Z` is only accepted on the experimental channel"};
    }
    if (given.value_of(OptionId::unstable) != "unstable-options") {
      return CommandLineError{"Unrecognized option to `Z`"};
    }
    experimental = true;
  }

  RunOptions options;
  if (auto problem = apply_experimental(given, experimental, environment, options)) {
    return CommandLineError{std::move(*problem)};
  }

  if (given.given(OptionId::include_ignored) && given.given(OptionId::ignored)) {
    return CommandLineError{"the options --include-ignored and --ignored are mutually exclusive"};
  }
  if (given.given(OptionId::include_ignored)) options.ignored = IgnoredSelection::include;
  if (given.given(OptionId::ignored)) options.ignored = IgnoredSelection::only;

  if (auto problem = apply_values(given, experimental, options)) {
    return CommandLineError{std::move(*problem)};
  }

  options.list = given.given(OptionId::list);
  options.filters = std::move(given.filters);
  // Bazel hands its --test_filter over in the environment; a filter on the
  // command line wins.
  if (const std::string* filter = text_value(environment.test_filter);
      options.filters.empty() && filter != nullptr && !filter->empty()) {
    // The whole value becomes one filter; it is not split at spaces or commas.
    options.filters.push_back(*filter);
  }
  options.exact = given.given(OptionId::exact);
  options.skip = std::move(given.skip);
  options.bench_mode = given.given(OptionId::bench);
  // Tests run unless only `bench` is given: neither flag or `test` alone runs them, and both flags
  // together run tests in bench mode.
  options.run_tests = !options.bench_mode || given.given(OptionId::test);
  if (given.given(OptionId::logfile)) options.logfile = given.value_of(OptionId::logfile);
  options.show_output = given.given(OptionId::show_output);
  if (given.given(OptionId::no_capture) || given.given(OptionId::nocapture)) {
    options.capture_off = true;
  } else {
    // Read only when neither spelling of the flag is given, so the variable can turn capturing off
    // but "0" cannot undo the flag.
    const std::string* value = text_value(environment.nocapture);
    options.capture_off = value != nullptr && *value != "0";
  }
  return options;
}

}  // namespace vesk::test_runner
