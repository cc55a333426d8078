// Refusing a table that cannot be run, with one line naming the test.
#include "test_runner/run/table_check.hpp"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <vesk/test.hpp>

#include "rt/output/print.hpp"
#include "rt/output/standard_descriptors.hpp"

namespace vesk::test_runner {
namespace {

std::string position_of(const TestEntry& entry) {
  char digits[12];
  std::string text(entry.source_file);
  text.append(":").append(digits,
                          std::to_chars(digits, digits + sizeof digits, entry.start_line).ptr);
  text.append(":").append(digits,
                          std::to_chars(digits, digits + sizeof digits, entry.start_column).ptr);
  return text;
}

}  // namespace

std::optional<std::string> check_table(std::span<const TestEntry> table) {
  for (const TestEntry& entry : table) {
    // Calling a missing body would end the whole run with a crash.
    if (!entry.has_body()) return "the test `" + std::string(entry.name) + "` has no body";
    // The tags become labels one by one: they must split the same way
    // everywhere.
    if (!::vesk::detail::tags_are_well_formed(entry.tags)) {
      return "the test `" + std::string(entry.name) + "` has the tags `" + std::string(entry.tags) +
             "`, which are not `[tag]` groups of characters other than brackets, `;` and "
             "control characters";
    }
  }
  return std::nullopt;
}

std::optional<std::string> check_registered_table(std::span<const TestEntry> sorted) {
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const TestEntry& entry = sorted[i];
    if (entry.name.empty()) {
      return "the test declared at " + position_of(entry) + " has an empty name";
    }
    if (i > 0 && sorted[i - 1].name == entry.name) {
      const std::string first = position_of(sorted[i - 1]);
      const std::string second = position_of(entry);
      // Tests made from one declaration (the values or types of a
      // parameterised test) share its position.
      if (first == second) {
        return "two tests are named `" + std::string(entry.name) +
               "`, both made by the test "
               "declared at " +
               first;
      }
      return "two tests are named `" + std::string(entry.name) + "`, declared at " + first +
             " and " + second;
    }
  }
  return check_table(sorted);
}

void refuse_if_unrunnable(const std::optional<std::string>& problem) {
  if (!problem) return;
  (void)rt::write_all(rt::console_descriptor(rt::Stream::err), "error: " + *problem + "\n");
  std::_Exit(101);
}

}  // namespace vesk::test_runner
