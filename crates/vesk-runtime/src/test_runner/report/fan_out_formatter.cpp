// One event, every format.
#include "test_runner/report/fan_out_formatter.hpp"

namespace vesk::test_runner {

// Passes each event with unchanged arguments to the held formats in vector order, one after the
// other. The pointers are used without a null check and are not deleted here, so the formats must
// be non-null and outlive their use.
void FanOutFormatter::listing_start() {
  for (Formatter* format : formats_) format->listing_start();
}

void FanOutFormatter::listed_test(const TestEntry& entry, ListingType type) {
  for (Formatter* format : formats_) format->listed_test(entry, type);
}

void FanOutFormatter::listing_end(const ListingCounts& counts) {
  for (Formatter* format : formats_) format->listing_end(counts);
}

void FanOutFormatter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  for (Formatter* format : formats_) format->run_start(test_count, shuffle_seed);
}

void FanOutFormatter::test_start(const TestEntry& entry) {
  for (Formatter* format : formats_) format->test_start(entry);
}

void FanOutFormatter::long_running(const TestEntry& entry) {
  for (Formatter* format : formats_) format->long_running(entry);
}

void FanOutFormatter::test_result(const CompletedTest& result, const RunState& state) {
  for (Formatter* format : formats_) format->test_result(result, state);
}

bool FanOutFormatter::run_end(const RunState& state) {
  // This answer stands only when there are no formats at all.
  bool succeeded = state.failed == 0;
  for (std::size_t i = 0; i < formats_.size(); ++i) {
    const bool answer = formats_[i]->run_end(state);
    // The loop goes on after the first answer, even a failed one, because a format such as
    // CiJunitFormatter writes its document in run_end().
    if (i == 0) succeeded = answer;
  }
  return succeeded;
}

}  // namespace vesk::test_runner
