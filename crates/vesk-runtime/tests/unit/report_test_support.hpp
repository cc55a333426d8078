// What the report format tests share: a sink that keeps every write apart,
// and results built the way the run loop delivers them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_runner/model/outcome.hpp"
#include "test_runner/model/test_entry.hpp"
#include "test_runner/report/formats/format_factory.hpp"
#include "test_runner/report/formatter.hpp"
#include "test_runner/report/output.hpp"

namespace vesk::test_runner::format_tests {

/// Records each write call as its own piece.
class RecordingSink final : public Sink {
 public:
  int write(std::string_view bytes) override {
    writes.emplace_back(bytes);
    return 0;
  }

  /// Everything written, in order.
  std::string text() const {
    std::string all;
    for (const std::string& piece : writes) all += piece;
    return all;
  }

  std::vector<std::string> writes;
};

/// An entry of the given name and kind with no other field set.
inline TestEntry entry_named(std::string_view name, TestKind kind = TestKind::unit) {
  TestEntry entry;
  entry.name = name;
  entry.kind = kind;
  return entry;
}

/// A result as it reaches the main thread.
inline CompletedTest result_of(const TestEntry& entry, OutcomeKind kind,
                               std::string captured_output = {},
                               std::optional<Duration> exec_time = std::nullopt,
                               std::string message = {}) {
  CompletedTest result;
  result.entry = entry;
  result.outcome.kind = kind;
  result.outcome.message = std::move(message);
  result.exec_time = exec_time;
  result.captured_output = std::move(captured_output);
  return result;
}

/// Hands a result to the format and then counts it, in the run loop's order.
inline void deliver(Formatter& format, RunState& state, const CompletedTest& result) {
  format.test_result(result, state);
  state.record(result);
}

/// A format fed by hand over a recording sink, with the run state a run loop
/// would keep.
struct FormatRun {
  using Factory = std::function<std::unique_ptr<Formatter>(const FormatContext&)>;

  explicit FormatRun(const Factory& make, bool show_output = false, Palette palette = Palette()) {
    FormatContext context;
    context.out = &out;
    context.show_output = show_output;
    context.palette = std::move(palette);
    format = make(context);
    // As the runner sets both from the same option.
    state.show_output = show_output;
  }

  void start(std::size_t total, std::optional<std::uint64_t> seed = std::nullopt) {
    state.total = total;
    format->run_start(total, seed);
  }
  void report(const CompletedTest& result) {
    format->test_start(result.entry);
    deliver(*format, state, result);
  }

  RecordingSink sink;
  OutputWriter out{sink};
  RunState state;
  std::unique_ptr<Formatter> format;
};

}  // namespace vesk::test_runner::format_tests
