// The shard variables and the share of the selection they give.
#include "test_runner/options/shard.hpp"

#include <cstdint>

#include "test_runner/options/environment.hpp"
#include "test_runner/options/unsigned_parse.hpp"

namespace vesk::test_runner {
namespace {

// Checks the two shard variables as a pair and turns them into a Shard. parse_shard() settles
// which are set, then reads the total, then the index against it, and returns at the first
// problem; this helper words the messages about bad values.
std::string is_not(std::string_view variable, std::string_view value, std::string_view wanted) {
  std::string message(variable);
  message.append(" is `").append(value).append("`, should be ").append(wanted);
  return message;
}

}  // namespace

std::variant<std::optional<Shard>, ShardError> parse_shard(
    const std::optional<std::string>& total, const std::optional<std::string>& index) {
  // An empty optional is a success without sharding, distinct from a ShardError.
  if (!total && !index) return std::optional<Shard>();
  if (!index) {
    return ShardError{std::string(variable::total_shards) + " is set but " +
                      std::string(variable::shard_index) + " is not"};
  }
  if (!total) {
    return ShardError{std::string(variable::shard_index) + " is set but " +
                      std::string(variable::total_shards) + " is not"};
  }

  // Capping both numbers at SIZE_MAX keeps the casts to size_t below lossless.
  const auto parsed_total = parse_unsigned(*total, SIZE_MAX);
  const std::uint64_t* shards = std::get_if<std::uint64_t>(&parsed_total);
  // A zero total would make Shard::owns() divide by zero.
  if (shards == nullptr || *shards == 0) {
    return ShardError{is_not(variable::total_shards, *total, "a positive integer")};
  }
  const auto parsed_index = parse_unsigned(*index, SIZE_MAX);
  const std::uint64_t* position = std::get_if<std::uint64_t>(&parsed_index);
  if (position == nullptr) {
    return ShardError{is_not(variable::shard_index, *index, "a non-negative integer")};
  }
  // Indexes start at 0: a total of 4 allows 0 to 3, and an index of 4 would own no test, since
  // position % 4 never reaches it.
  if (*position >= *shards) {
    return ShardError{is_not(
        variable::shard_index, *index,
        "less than " + std::string(variable::total_shards) + " (" + std::to_string(*shards) + ")")};
  }
  return std::optional<Shard>(
      Shard{static_cast<std::size_t>(*shards), static_cast<std::size_t>(*position)});
}

}  // namespace vesk::test_runner
