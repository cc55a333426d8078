// Report files written beside the console report, for CI.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "test_runner/report/output.hpp"

namespace vesk::test_runner {

/// A report written to a file that has no name yet, or where the file system
/// cannot make one, to a temporary file beside its path, and put at the path
/// in one step once complete: a reader never sees half a document, and a run
/// that dies leaves none at the path.
class ReportFile {
 public:
  /// Creates the file and removes an older file at `path`, which would
  /// otherwise pass for this run's report. A symbolic link at `path` stays:
  /// its target is where the report goes. Temporary files of this path that
  /// runs which died left behind are removed. Answers the errno on failure.
  /// `continued`: the run was restarted by a crash in this same process,
  /// whose own earlier temporary files are removed too.
  static std::variant<std::unique_ptr<ReportFile>, int> create(std::string path,
                                                               bool continued = false);

  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  /// Where the format writes.
  OutputWriter& out() { return out_; }

  /// Closes the file and puts it at the path. Answers 0, or the errno of the
  /// first failed write, close, link or rename, after which the file is gone.
  int commit();

  /// Closes and removes the file.
  void discard();

 private:
  ReportFile(std::string path, std::string temporary, int fd);

  /// Gives the unnamed file its name at the path; answers 0 or the errno.
  int link_into_place();

  /// Collects pieces and writes them in large blocks: nobody reads the
  /// temporary file before it is complete, so a write per event buys nothing.
  class BufferedSink final : public Sink {
   public:
    explicit BufferedSink(int fd) : fd_(fd) {}
    int write(std::string_view bytes) override;
    /// Writes what is collected; answers 0 or the errno.
    int flush() override;

   private:
    int fd_;
    std::string pending_;
  };

  std::string path_;       ///< where the report goes, links followed
  std::string temporary_;  ///< the file's temporary name; empty while it has none
  int fd_;
  BufferedSink sink_;
  OutputWriter out_;
};

}  // namespace vesk::test_runner
