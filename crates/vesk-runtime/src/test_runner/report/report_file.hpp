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
///
/// A path that names something other than a regular file or a directory (a
/// FIFO, a device, through symbolic links or not) is never replaced: the
/// report is collected in memory and written to it in place once complete,
/// as a shell redirection would write it.
class ReportFile {
 public:
  /// Says whether writing in place should stop waiting for the file (a stop
  /// signal came).
  using StopWaiting = bool (*)();

  /// Creates the file and removes an older file at `path`, which would
  /// otherwise pass for this run's report. A relative `path` is taken from
  /// the working directory now: a test that changes directory later moves
  /// nothing. A symbolic link at `path` stays: its target is where the
  /// report goes. Temporary files of this path that runs which died left
  /// behind are removed. Answers the errno on failure: for a path written in
  /// place, when it cannot be written (a socket cannot be opened at all).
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
  /// A path written in place is opened only now, so a FIFO's reader gets one
  /// whole document whatever the run went through; it waits for a reader as
  /// a shell redirection does, except once `stop_waiting` answers true: then
  /// a FIFO nobody reads is not waited for, nor a write a signal interrupts
  /// (the errno is then ENXIO or EINTR).
  int commit(StopWaiting stop_waiting = nullptr);

  /// Closes and removes the file. A FIFO written in place gets no document:
  /// a reader waiting on it sees its end.
  void discard();

 private:
  ReportFile(std::string path, std::string temporary, int fd, bool in_place);

  /// Gives the unnamed file its name at the path; answers 0 or the errno.
  int link_into_place();

  /// Writes what the file collected to the path, in place; answers 0 or the
  /// errno.
  int write_in_place(StopWaiting stop_waiting);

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

  std::string path_;       ///< where the report goes; links followed, except in place
  std::string temporary_;  ///< the file's temporary name; empty while it has none
  int fd_;
  bool in_place_;  ///< `path_` is written in place; `fd_` is a file in memory
  BufferedSink sink_;
  OutputWriter out_;
};

}  // namespace vesk::test_runner
