// The environment variables the runner reads, read once at start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::test_runner {

/// Names of the runner's variables.
namespace variable {
inline constexpr std::string_view test_threads = "VESK_TEST_THREADS";
inline constexpr std::string_view nocapture = "VESK_TEST_NOCAPTURE";
inline constexpr std::string_view experimental = "VESK_TEST_EXPERIMENTAL";
inline constexpr std::string_view shuffle = "VESK_TEST_SHUFFLE";
inline constexpr std::string_view shuffle_seed = "VESK_TEST_SHUFFLE_SEED";
inline constexpr std::string_view min_stack = "VESK_MIN_STACK";
inline constexpr std::string_view time_unit = "VESK_TEST_TIME_UNIT";
inline constexpr std::string_view time_integration = "VESK_TEST_TIME_INTEGRATION";
inline constexpr std::string_view time_doctest = "VESK_TEST_TIME_DOCTEST";
inline constexpr std::string_view term = "TERM";
inline constexpr std::string_view total_shards = "TEST_TOTAL_SHARDS";
inline constexpr std::string_view shard_index = "TEST_SHARD_INDEX";
inline constexpr std::string_view shard_status_file = "TEST_SHARD_STATUS_FILE";
inline constexpr std::string_view report = "VESK_TEST_REPORT";
inline constexpr std::string_view xml_output_file = "XML_OUTPUT_FILE";
inline constexpr std::string_view premature_exit_file = "TEST_PREMATURE_EXIT_FILE";
inline constexpr std::string_view test_crash = "VESK_TEST_CRASH";
inline constexpr std::string_view test_filter = "TESTBRIDGE_TEST_ONLY";
inline constexpr std::string_view test_timeout = "VESK_TEST_TIMEOUT";
inline constexpr std::string_view bazel_test_timeout = "TEST_TIMEOUT";
inline constexpr std::string_view list_tags_file = "VESK_LIST_TAGS_FILE";
inline constexpr std::string_view test_retries = "VESK_TEST_RETRIES";
inline constexpr std::string_view test_repeat = "VESK_TEST_REPEAT";
}  // namespace variable

/// A snapshot of the variables; a value holds the raw bytes, which need not
/// be valid UTF-8.
struct Environment {
  std::optional<std::string> test_threads;
  std::optional<std::string> nocapture;
  std::optional<std::string> experimental;
  std::optional<std::string> shuffle;
  std::optional<std::string> shuffle_seed;
  std::optional<std::string> min_stack;
  std::optional<std::string> time_unit;
  std::optional<std::string> time_integration;
  std::optional<std::string> time_doctest;
  std::optional<std::string> term;
  std::optional<std::string> total_shards;
  std::optional<std::string> shard_index;
  std::optional<std::string> shard_status_file;
  std::optional<std::string> report;           ///< "junit:PATH" or "json:PATH"
  std::optional<std::string> xml_output_file;  ///< a junit report's PATH
  std::optional<std::string> premature_exit_file;
  std::optional<std::string> test_crash;          ///< "abort": a crash ends the process
  std::optional<std::string> test_filter;         ///< Bazel's --test_filter
  std::optional<std::string> test_timeout;        ///< seconds each test may take
  std::optional<std::string> bazel_test_timeout;  ///< seconds the whole run may take
  /// Where a listing also writes the listed tests' tags (see tag_listing).
  std::optional<std::string> list_tags_file;
  std::optional<std::string> test_retries;  ///< more runs a failed test may have
  std::optional<std::string> test_repeat;   ///< runs of each selected test

  /// Whether a test's crash ends the whole process rather than only the test.
  bool crash_ends_process() const { return test_crash == "abort"; }

  /// Reads the process environment.
  static Environment from_process();
};

}  // namespace vesk::test_runner
