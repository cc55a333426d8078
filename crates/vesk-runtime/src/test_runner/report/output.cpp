// Output pieces through one retrying write, with the first error kept.
#include "test_runner/report/output.hpp"

#include <charconv>
#include <cstring>

#include "rt/print.hpp"

namespace vesk::test_runner {

int FdSink::write(std::string_view bytes) {
  return rt::write_all(fd_, bytes);
}

void OutputWriter::write(std::string_view piece) {
  if (error_ != 0 || piece.empty()) return;
  error_ = sink_->write(piece);
}

std::string describe_io_error(int error) {
  std::string text = std::strerror(error);
  char digits[12];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, error);
  text.append(" (os error ").append(digits, end).append(")");
  return text;
}

}  // namespace vesk::test_runner
