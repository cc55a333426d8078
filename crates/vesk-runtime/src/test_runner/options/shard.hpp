// Splitting the selected tests between the processes of a sharded run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace vesk::test_runner {

/// This process's part of a run split in `total` shards; the default is the
/// whole run.
struct Shard {
  std::size_t total = 1;
  std::size_t index = 0;

  /// Whether the test at `position` of the selection belongs to this shard.
  bool owns(std::size_t position) const { return position % total == index; }
};

/// Why the shard variables were refused; the message names the variable.
struct ShardError {
  std::string message;
};

/// Reads the two shard variables. Both unset: no sharding. Both must then be
/// set, the total a positive number and the index a number below it.
std::variant<std::optional<Shard>, ShardError> parse_shard(const std::optional<std::string>& total,
                                                           const std::optional<std::string>& index);

}  // namespace vesk::test_runner
