// Turning the process arguments and environment into run options, help or a refusal.
#pragma once

#include <span>
#include <string>
#include <variant>

#include "test_runner/options/environment.hpp"
#include "test_runner/options/run_options.hpp"

namespace vesk::test_runner {

/// `-h` or `--help` was given: print `text` on standard output, status 0.
struct ShowHelp {
  std::string text;
};

/// The command line is refused; print "error: " + `message` on standard error,
/// status 101.
struct CommandLineError {
  std::string message;
};

using ParsedCommandLine = std::variant<RunOptions, ShowHelp, CommandLineError>;

/// Parses `args`, the process arguments with the program name first (an empty
/// span shows the program as "..."), reading the variables of `environment`
/// that the options call for. Stops with a failure report for an argument
/// that is not UTF-8 and for a malformed shuffle-seed or threshold variable.
/// Writes nothing itself: the caller prints the help, the error, and the
/// `--logfile` deprecation warning.
ParsedCommandLine parse_command_line(std::span<const std::string> args,
                                     const Environment& environment);

}  // namespace vesk::test_runner
