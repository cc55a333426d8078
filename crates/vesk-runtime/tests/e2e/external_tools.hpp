// jq and xmllint as child processes, for reading the machine-readable reports
// the way their consumers do.
#pragma once

#include <string>
#include <vector>

#include "process.hpp"

namespace vesk::e2e {

/// A file holding `contents` in a temporary directory of its own; both are
/// removed when this goes out of scope.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& contents);

  /// Where the contents are.
  const std::string& path() const { return path_; }

 private:
  TempDir directory_;
  std::string path_;
};

/// The full path of `name` found on PATH; empty when it is not installed.
std::string find_on_path(const std::string& name);

/// Runs jq with `arguments`, then the path of a file holding `input`. A
/// missing jq fails the calling test.
Completed run_jq(const std::vector<std::string>& arguments, const std::string& input);

/// Parses each line of `lines` as one complete JSON value of its own, and
/// returns jq's compact form of each. Fails the calling test when the text
/// does not end with a line feed or jq rejects a line.
std::vector<std::string> parse_json_lines(const std::string& lines);

/// The raw output of `jq -r FILTER` over the JSON lines of `lines`.
std::string jq_raw(const std::string& filter, const std::string& lines);

/// Checks `document` with xmllint: against the JUnit schema kept beside the
/// source tree when it is there, else for well-formedness alone.
void expect_valid_junit(const std::string& document);

}  // namespace vesk::e2e
