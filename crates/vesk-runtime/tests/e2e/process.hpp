// Running the built programs as child processes and collecting what they wrote.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesk::e2e {

/// How the child's standard output is set up.
enum class StdoutMode {
  pipe,         ///< collected
  closed,       ///< the descriptor is closed at start
  closed_pipe,  ///< a pipe whose reading end is already closed
  dev_full,     ///< /dev/full: every write fails with ENOSPC
  terminal,     ///< a pseudo-terminal; what it shows is collected into `out`
  /// a pipe whose writing end is non-blocking, as a parent sharing it may
  /// leave it; the reader lets it fill up before collecting it
  slow_nonblocking_pipe,
};

struct Invocation {
  using Environment = std::map<std::string, std::optional<std::string>>;

  Invocation(std::string program_name, std::vector<std::string> arguments = {},
             Environment variables = {})
      : program(std::move(program_name)), args(std::move(arguments)), env(std::move(variables)) {}

  std::string program;  ///< a name in the build's bin directory, or a path
  std::vector<std::string> args;
  /// Variables to set (a value) or remove (nullopt). VESK_* and TERM are
  /// removed from the inherited environment first, so runs are hermetic.
  Environment env;
  StdoutMode stdout_mode = StdoutMode::pipe;
  /// Standard error is a non-blocking pipe that is already full when the
  /// program starts, and read only once the program ended or half a second
  /// passed; `err` holds what the program wrote, without the filling.
  bool full_nonblocking_stderr = false;
  std::optional<std::string> argv0;  ///< program name as given; default: the path
};

struct Completed {
  std::string out;
  std::string err;
  int status = -1;  ///< exit status, or -1 when killed by a signal
  int signal = 0;
};

/// Runs the program to its end.
Completed run(const Invocation& invocation);

/// The path of a built program.
std::string bin_path(const std::string& name);

/// A file of the source tree, read whole.
std::string read_source_file(const std::string& relative_path);

/// A fresh directory in the system's temporary directory (TMPDIR when set),
/// removed with everything in it when this goes out of scope, so a test that
/// fails half-way leaves nothing behind either.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// The path of `name` inside the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// `env` with the sanitizers told to leave the fatal signals to the program
/// (as they do for programs that handle them); also makes what the calling
/// process starts from now on leave no core file.
Invocation::Environment fatal_signals_to_the_program(Invocation::Environment env);

/// The contents of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace vesk::e2e
