// The pieces both junit documents are built from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "test_runner/model/outcome.hpp"
#include "test_runner/model/test_entry.hpp"

namespace vesk::test_runner {

/// Appends ` NAME="VALUE"` with the value escaped for an attribute.
void append_junit_attribute(std::string& out, std::string_view name, std::string_view value);

/// Appends ` NAME="COUNT"`.
void append_junit_count(std::string& out, std::string_view name, std::uint64_t value);

/// Appends the captured output as `<system-out>` holding CDATA.
void append_junit_system_out(std::string& out, std::string_view captured);

/// Appends `<testcase` with the entry's class name, name and `time` (0 when
/// there is none), leaving the tag open.
void append_junit_testcase_start(std::string& out, const TestEntry& entry,
                                 std::optional<Duration> time);

/// Closes a passed test's testcase: empty, or holding its output when the
/// output is shown and not empty.
void append_junit_passed_end(std::string& out, std::string_view captured, bool show_output);

/// What a failure element says of `test`: the outcome's own message when it
/// has one (an expected failure that went wrong), else the message of the
/// failure that stopped the body.
std::optional<std::string_view> junit_failure_message(const CompletedTest& test);

/// The failed runs of a test that ran more than once, an element each with
/// the run's output: `flakyFailure` when a later run passed, else `rerunFailure`.
void append_junit_reruns(std::string& out, const CompletedTest& test);

/// The end of a passed test's element that failed runs before it passed.
void append_junit_flaky_end(std::string& out, const CompletedTest& test, bool show_output);

}  // namespace vesk::test_runner
