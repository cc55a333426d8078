// Report files written beside the console report, for CI.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "test_runner/report/output.hpp"

namespace vesk::test_runner {

/// A report written to a temporary file beside its path and renamed into
/// place once complete, so a reader never sees half a document and a run that
/// dies leaves none at the path.
class ReportFile {
 public:
  /// Creates the temporary file and removes an older file at `path`, which
  /// would otherwise pass for this run's report. Answers the errno on failure.
  /// `continued`: the run was restarted by a crash in this same process,
  /// whose earlier temporary files are removed first.
  static std::variant<std::unique_ptr<ReportFile>, int> create(std::string path,
                                                               bool continued = false);

  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  /// Where the format writes.
  OutputWriter& out() { return out_; }

  /// Closes the temporary file and renames it to the path. Answers 0, or the
  /// errno of the first failed write, close or rename, after which the
  /// temporary file is gone.
  int commit();

  /// Closes and removes the temporary file.
  void discard();

 private:
  ReportFile(std::string path, std::string temporary, int fd);

  /// Collects pieces and writes them in large blocks: nobody reads the
  /// temporary file before it is complete, so a write per event buys nothing.
  class BufferedSink final : public Sink {
   public:
    explicit BufferedSink(int fd) : fd_(fd) {}
    int write(std::string_view bytes) override;
    /// Writes what is collected; answers 0 or the errno.
    int flush();

   private:
    int fd_;
    std::string pending_;
  };

  std::string path_;
  std::string temporary_;
  int fd_;
  BufferedSink sink_;
  OutputWriter out_;
};

}  // namespace vesk::test_runner
