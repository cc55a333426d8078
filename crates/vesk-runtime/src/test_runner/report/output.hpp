// The one seam all report output goes through. Every `write` is one piece,
// handed to the system at once; the first error is kept and later pieces are
// dropped, so the run loop can check for it after each event.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::test_runner {

/// Where output bytes go. `write` returns 0, or the errno of the failure.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual int write(std::string_view bytes) = 0;
  /// Hands on what the sink still holds; 0 or the errno.
  virtual int flush() { return 0; }
};

/// A file descriptor, written with retries on short writes and interruptions,
/// waiting while a non-blocking one is full.
class FdSink final : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  int write(std::string_view bytes) override;

 private:
  int fd_;
};

/// Passes bytes on to another sink, or drops them while muted: a run taken
/// up again after a crash replays what the console already shows.
class MutableSink final : public Sink {
 public:
  MutableSink(Sink& target, bool muted) : target_(&target), muted_(muted) {}
  int write(std::string_view bytes) override { return muted_ ? 0 : target_->write(bytes); }
  int flush() override { return muted_ ? 0 : target_->flush(); }
  void unmute() { muted_ = false; }

 private:
  Sink* target_;
  bool muted_;
};

/// Collects pieces and hands them on in large writes, for output that is read
/// whole rather than watched piece by piece (a listing). `flush` hands on the
/// rest; what has not been flushed is lost.
class BatchingSink final : public Sink {
 public:
  static constexpr std::size_t default_batch = 256 * 1024;

  explicit BatchingSink(Sink& inner, std::size_t batch = default_batch)
      : inner_(&inner), batch_(batch) {}
  int write(std::string_view bytes) override;
  int flush() override;

 private:
  Sink* inner_;
  std::size_t batch_;
  std::string pending_;
};

class OutputWriter {
 public:
  explicit OutputWriter(Sink& sink) : sink_(&sink) {}

  /// Writes one piece; after an error, does nothing.
  void write(std::string_view piece);
  /// Hands on what the writer and a batching sink still hold; after an
  /// error, does nothing.
  void flush();

  /// From here on pieces wait in the writer until `flush` hands them on
  /// together: with one thread the run loop keeps a result's line until the
  /// next test's start, so the two cost one write.
  void hold() { holding_ = true; }
  /// Flushes, and writes each piece at once again.
  void release();

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

 private:
  Sink* sink_;
  int error_ = 0;
  bool holding_ = false;
  std::string held_;
};

/// The text of an I/O error, as the "io error" message shows it.
std::string describe_io_error(int error);

}  // namespace vesk::test_runner
