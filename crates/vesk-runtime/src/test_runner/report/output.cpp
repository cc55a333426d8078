// Output pieces through one retrying write, with the first error kept; listings
// batched into large writes.
#include "test_runner/report/output.hpp"

#include <charconv>
#include <cstring>

#include "rt/output/print.hpp"

namespace vesk::test_runner {

// Carries pieces from OutputWriter to its sink, at once or after a hold, with BatchingSink
// gathering them again where one is in between. Errors come back as errno values, and the writer
// stops at the first.
int FdSink::write(std::string_view bytes) {
  return rt::write_all(fd_, bytes);
}

int BatchingSink::write(std::string_view bytes) {
  pending_.append(bytes);
  return pending_.size() >= batch_ ? flush() : 0;
}

int BatchingSink::flush() {
  if (pending_.empty()) return 0;
  const int error = inner_->write(pending_);
  // Cleared even when the write failed, so a later flush can't send the same bytes twice.
  pending_.clear();
  return error;
}

void OutputWriter::write(std::string_view piece) {
  if (error_ != 0 || piece.empty()) return;
  if (holding_) {
    held_.append(piece);
    return;
  }
  error_ = sink_->write(piece);
}

void OutputWriter::flush() {
  if (error_ == 0 && !held_.empty()) error_ = sink_->write(held_);
  held_.clear();
  if (error_ == 0) error_ = sink_->flush();
}

void OutputWriter::release() {
  flush();
  holding_ = false;
}

std::string describe_io_error(int error) {
  std::string text = std::strerror(error);
  // The longest 32-bit value, -2147483648, takes 11 characters.
  char digits[12];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, error);
  text.append(" (os error ").append(digits, end).append(")");
  return text;
}

}  // namespace vesk::test_runner
