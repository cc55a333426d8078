// Whole numbers as written in the environment, with the variable named when
// one is not.
#include "test_runner/options/rerun_counts.hpp"

#include <cstdint>
#include <string_view>

#include "test_runner/options/environment.hpp"
#include "test_runner/options/unsigned_parse.hpp"

namespace vesk::test_runner {
namespace {

// Far more than any hunt for a rare failure needs, and small enough that the
// runs of a large table can be counted without overflow.
constexpr std::uint64_t most_runs = 1'000'000;

// The number in `value`, or the message naming `name` and what it should be.
std::variant<std::size_t, std::string> read_count(std::string_view name, const std::string& value,
                                                  std::uint64_t least, std::string_view should_be) {
  const auto parsed = parse_unsigned(value, most_runs);
  if (const auto* number = std::get_if<std::uint64_t>(&parsed); number && *number >= least) {
    return static_cast<std::size_t>(*number);
  }
  std::string message(name);
  message.append(" is `").append(value).append("`, should be ").append(should_be);
  return message;
}

}  // namespace

std::variant<RerunCounts, std::string> parse_rerun_counts(
    const std::optional<std::string>& retries, const std::optional<std::string>& repeat) {
  RerunCounts counts;
  if (retries) {
    auto read = read_count(variable::test_retries, *retries, 0, "a number from 0 to 1000000");
    if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
    counts.retries = std::get<std::size_t>(read);
  }
  if (repeat) {
    auto read = read_count(variable::test_repeat, *repeat, 1, "a number from 1 to 1000000");
    if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
    counts.repeat = std::get<std::size_t>(read);
  }
  return counts;
}

}  // namespace vesk::test_runner
