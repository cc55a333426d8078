// Hands every report event to several formats: the console report and the
// report files written beside it see the same run.
#pragma once

#include <vector>

#include "test_runner/report/formatter.hpp"

namespace vesk::test_runner {

/// Forwards each event to every format, in the order given. The first format
/// answers whether the run succeeded; the others only write.
class FanOutFormatter final : public Formatter {
 public:
  explicit FanOutFormatter(std::vector<Formatter*> formats) : formats_(std::move(formats)) {}

  void listing_start() override;
  void listed_test(const TestEntry& entry, ListingType type) override;
  void listing_end(const ListingCounts& counts) override;
  void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
  void test_start(const TestEntry& entry) override;
  void long_running(const TestEntry& entry) override;
  void test_result(const CompletedTest& result, const RunState& state) override;
  bool run_end(const RunState& state) override;

 private:
  std::vector<Formatter*> formats_;
};

}  // namespace vesk::test_runner
