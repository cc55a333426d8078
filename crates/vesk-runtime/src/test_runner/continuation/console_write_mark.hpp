// The console as the run loop writes it, each write marked in the journal:
// a test that crashes while the console does not take the bytes waits for
// them to go out before the run goes on, so the console loses none of them.
#pragma once

#include "test_runner/continuation/journal.hpp"
#include "test_runner/report/output.hpp"

namespace vesk::test_runner {

class ConsoleWriteMark final : public Sink {
 public:
  explicit ConsoleWriteMark(Sink& console) : console_(&console) {}

  /// From here on writes are marked in `journal` (null: not marked).
  void mark_in(Journal* journal) { journal_ = journal; }

  int write(std::string_view bytes) override {
    if (journal_ == nullptr) return console_->write(bytes);
    journal_->begin_console_write();
    const int error = console_->write(bytes);
    journal_->end_console_write();
    return error;
  }
  int flush() override { return console_->flush(); }

 private:
  Sink* console_;
  Journal* journal_ = nullptr;
};

}  // namespace vesk::test_runner
