// The test table entry: what a test executable tells the runner about each test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::test_runner {

/// Selects the time limits and the JUnit class name of a test.
enum class TestKind : std::uint8_t {
  unit = 0,
  integration = 1,
  documentation = 2,
  unclassified = 3
};

/// Whether a test must stop with a failure report, optionally one whose
/// message contains `substring`.
struct ExpectedFailure {
  enum class Kind : std::uint8_t { none, any, substring };
  Kind kind = Kind::none;
  std::string_view substring;

  static constexpr ExpectedFailure none() { return {}; }
  static constexpr ExpectedFailure any() { return {Kind::any, {}}; }
  static constexpr ExpectedFailure containing(std::string_view text) {
    return {Kind::substring, text};
  }
  constexpr bool expected() const { return kind != Kind::none; }
};

/// What a test body returns: nothing on success, or a failure text.
using TestStatus = std::optional<std::string>;
using TestBody = TestStatus (*)();
/// A body that is handed the data it was registered with, such as the value
/// of a test generated from a list of values.
using TestBodyWithData = TestStatus (*)(const void* data);

/// Success, for a body that has nothing else to say.
inline TestStatus test_passed() {
  return std::nullopt;
}

/// Turns a status code into a body's result: 0 passes, any other code fails
/// with the runner's fixed text naming the code.
TestStatus termination_status(int code);

/// One row of a test table. All texts refer to static storage.
struct TestEntry {
  /// Whether there is a body to run: `body`, or `body_with_data`.
  bool has_body() const { return body != nullptr || body_with_data != nullptr; }
  /// Runs the body.
  TestStatus run_body() const { return body != nullptr ? body() : body_with_data(data); }

  std::string_view name;
  bool ignore = false;
  std::optional<std::string_view> ignore_message;
  ExpectedFailure expected_failure;
  bool compile_fail = false;
  bool compile_only = false;
  TestKind kind = TestKind::unclassified;
  std::string_view source_file;
  std::uint32_t start_line = 0;
  std::uint32_t start_column = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_column = 0;
  TestBody body = nullptr;
  /// Run, with `data`, when `body` is null.
  TestBodyWithData body_with_data = nullptr;
  const void* data = nullptr;
  /// The test's own hard time limit in nanoseconds; 0: none of its own.
  std::uint64_t timeout_ns = 0;
  /// The test's tags as `[tag]` groups, as vesk::TestDeclaration::tags
  /// describes them; empty: none. Not part of the name.
  std::string_view tags = {};
  /// No other test runs beside this one, and its output is captured at the
  /// descriptors (see vesk::exclusive).
  bool exclusive = false;
};

}  // namespace vesk::test_runner
