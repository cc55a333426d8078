// The registry of declared tests: the runtime's one list that static
// initialisers of any translation unit append to, read once by the entry.
#include "test_runner/table/registry.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <type_traits>
#include <vesk/test.hpp>

#include "rt/failures/macro_call_start.hpp"
#include "rt/output/cpp_streams.hpp"
#include "test_runner/run/runner.hpp"
#include "test_runner/table/registry_copies.hpp"
#include "test_runner/table/table_check.hpp"

namespace vesk::test_runner {
namespace {

static_assert(std::is_same_v<decltype(TestDeclaration::body), TestBody>);
static_assert(std::is_same_v<decltype(TestDeclaration::body_with_data), TestBodyWithData>);
static_assert(
    static_cast<int>(vesk::TestKind::unit) == static_cast<int>(TestKind::unit) &&
    static_cast<int>(vesk::TestKind::integration) == static_cast<int>(TestKind::integration) &&
    static_cast<int>(vesk::TestKind::documentation) == static_cast<int>(TestKind::documentation) &&
    static_cast<int>(vesk::TestKind::unclassified) == static_cast<int>(TestKind::unclassified));

// A declaration with its texts owned, since a caller of register_test may
// hand over texts that do not outlive the call.
struct RegisteredTest {
  std::string name;
  TestKind kind;
  bool ignore;
  std::optional<std::string> ignore_reason;
  bool should_panic;
  std::optional<std::string> expected_substring;
  std::string source_file;
  std::uint32_t start_line, start_column, end_line, end_column;
  TestBody body;
  TestBodyWithData body_with_data;
  const void* data;
  std::uint64_t timeout_ns;
  std::string tags;
  std::uint32_t call_end_column;
  bool exclusive;
};

std::optional<std::string> owned(const std::optional<std::string_view>& text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// Constructed on first use, so registrations from static initialisers of
// other translation units find it ready whatever their order. A deque keeps
// each element, and so each text the table refers to, in place.
struct Registry {
  std::mutex mutex;
  std::deque<RegisteredTest> tests;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// Moves the position of a test declared where the compiler gives a macro's
// closing parenthesis to where its call begins, the columns with it.
void move_to_call_start(TestEntry& entry, std::uint32_t call_end_column) {
  const rt::FailurePlace end{entry.source_file, entry.start_line, call_end_column};
  const rt::FailurePlace start = rt::macro_call_start(end);
  if (start.line == end.line && start.column == end.column) return;
  const auto shift = [&](std::uint32_t column) {
    return static_cast<std::uint32_t>(column - call_end_column + start.column);
  };
  entry.start_line = entry.end_line = start.line;
  entry.start_column = shift(entry.start_column);
  entry.end_column = shift(entry.end_column);
}

TestEntry entry_of(const RegisteredTest& test) {
  TestEntry entry;
  entry.name = test.name;
  entry.ignore = test.ignore;
  if (test.ignore_reason) entry.ignore_message = std::string_view(*test.ignore_reason);
  if (test.should_panic) {
    entry.expected_failure = test.expected_substring
                                 ? ExpectedFailure::containing(*test.expected_substring)
                                 : ExpectedFailure::any();
  }
  entry.kind = test.kind;
  entry.source_file = test.source_file;
  entry.start_line = test.start_line;
  entry.start_column = test.start_column;
  entry.end_line = test.end_line;
  entry.end_column = test.end_column;
  entry.body = test.body;
  entry.body_with_data = test.body_with_data;
  entry.data = test.data;
  entry.timeout_ns = test.timeout_ns;
  entry.tags = test.tags;
  entry.exclusive = test.exclusive;
  if (test.call_end_column != 0) move_to_call_start(entry, test.call_end_column);
  return entry;
}

}  // namespace

std::vector<TestEntry> registered_table() {
  Registry& all = registry();
  const std::lock_guard lock(all.mutex);
  std::vector<TestEntry> table;
  table.reserve(all.tests.size());
  for (const RegisteredTest& test : all.tests) table.push_back(entry_of(test));
  std::stable_sort(table.begin(), table.end(),
                   [](const TestEntry& a, const TestEntry& b) { return a.name < b.name; });
  return table;
}

void test_main_registered() {
  // Tests declared with the macros print the way C++ tests do, std::cout
  // included: what they print there is theirs too.
  rt::link_cpp_stream_routing();
  refuse_if_unrunnable(check_other_registering_copies(&registry()));
  const std::vector<TestEntry> table = registered_table();
  refuse_if_unrunnable(check_registered_table(table));
  refuse_if_unrunnable(check_linked_frameworks());
  test_main_static(table);
}

}  // namespace vesk::test_runner

namespace vesk {

void register_test(const TestDeclaration& declaration) {
  test_runner::Registry& all = test_runner::registry();
  const std::lock_guard lock(all.mutex);
  if (all.tests.empty()) test_runner::note_registering_copy(&all);
  all.tests.push_back({
      .name = std::string(declaration.name),
      .kind = static_cast<test_runner::TestKind>(declaration.kind),
      .ignore = declaration.ignore,
      .ignore_reason = test_runner::owned(declaration.ignore_reason),
      .should_panic = declaration.should_panic,
      .expected_substring = test_runner::owned(declaration.expected_substring),
      .source_file = std::string(declaration.source_file),
      .start_line = declaration.start_line,
      .start_column = declaration.start_column,
      .end_line = declaration.end_line,
      .end_column = declaration.end_column,
      .body = declaration.body,
      .body_with_data = declaration.body_with_data,
      .data = declaration.data,
      .timeout_ns = declaration.timeout_ns,
      .tags = std::string(declaration.tags),
      .call_end_column = declaration.call_end_column,
      .exclusive = declaration.exclusive,
  });
}

}  // namespace vesk
