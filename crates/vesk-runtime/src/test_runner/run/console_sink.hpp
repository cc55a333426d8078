// The console of a run: a descriptor written so that a stop signal is never
// held up by a console that does not take the bytes (see write_to_console).
#pragma once

#include "test_runner/report/output.hpp"
#include "test_runner/run/stop_signals.hpp"

namespace vesk::test_runner {

class ConsoleSink final : public Sink {
 public:
  explicit ConsoleSink(int fd) : fd_(fd) {}
  int write(std::string_view bytes) override { return write_to_console(fd_, bytes); }

 private:
  int fd_;
};

}  // namespace vesk::test_runner
