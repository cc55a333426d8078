// Refusing a table or program that cannot be run, with one line saying why.
#include "test_runner/table/table_check.hpp"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <vesk/test.hpp>

#include "rt/output/print.hpp"
#include "rt/output/standard_descriptors.hpp"

extern "C" {
// Weak, so they cost nothing and pull nothing in: GoogleTest's registry,
// present when the program links GoogleTest, and the mark vesk::gtest_interop
// compiles into the program.
[[gnu::weak]] void* testing_unit_test_instance() __asm__("_ZN7testing8UnitTest11GetInstanceEv");
[[gnu::weak]] void vesk_gtest_interop_linked();
}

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

std::optional<std::string> check_linked_frameworks() {
  if (testing_unit_test_instance == nullptr || vesk_gtest_interop_linked != nullptr) {
    return std::nullopt;
  }
  return "this program links GoogleTest without vesk::gtest_interop, so GoogleTest's failures "
         "would pass unseen: link vesk::gtest_interop beside GTest::gtest or GTest::gmock";
}

void refuse_if_unrunnable(const std::optional<std::string>& problem) {
  if (!problem) return;
  (void)rt::write_all(rt::console_descriptor(rt::Stream::err), "error: " + *problem + "\n");
  std::_Exit(101);
}

}  // namespace vesk::test_runner
