// Sections through the test executor: which sections each run of a body
// enters, what a failure ends, and the section path in the failure report.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <vesk/test.hpp>

#include "rt/failures/panic.hpp"
#include "test_runner/run/test_executor.hpp"

namespace vesk::test_runner {
namespace {

// A body made of sections, written as data: each part is a section with the
// parts inside it; a failing part fails right after it is entered.
enum class Failure { none, fatal, check };

struct Part {
  std::string name;
  Failure fails = Failure::none;
  std::vector<Part> inside;
};

Part section(std::string name, std::vector<Part> inside = {}) {
  return Part{std::move(name), Failure::none, std::move(inside)};
}
Part failing(std::string name, std::vector<Part> inside = {}) {
  return Part{std::move(name), Failure::fatal, std::move(inside)};
}
Part failing_a_check(std::string name) {
  return Part{std::move(name), Failure::check, {}};
}

struct Script {
  bool set_up_fails = false;
  std::vector<Part> parts;
};

// The sections entered, one run per entry ("a/b" is b inside a).
std::vector<std::string> runs;

void play(const std::vector<Part>& parts, const std::string& path) {
  for (const Part& part : parts) {
    VESK_SECTION(part.name) {
      const std::string here = path.empty() ? part.name : path + "/" + part.name;
      runs.back() += runs.back().empty() ? here : " " + here;
      if (part.fails == Failure::fatal) rt::panic("failed in " + part.name);
      VESK_CHECK(part.fails != Failure::check);
      play(part.inside, here);
    }
  }
}

TestStatus play_script(const void* data) {
  const Script& script = *static_cast<const Script*>(data);
  runs.emplace_back();
  if (script.set_up_fails) rt::panic("set-up failed");
  play(script.parts, "");
  return std::nullopt;
}

CompletedTest run_script(const Script& script) {
  runs.clear();
  TestEntry entry;
  entry.name = "sections::script";
  entry.body_with_data = &play_script;
  entry.data = &script;
  return execute_test(entry, ExecutionSettings{});
}

TEST(Sections, EachRunEntersOneNewInnermostSection) {
  const struct {
    const char* what;
    Script script;
    std::vector<std::string> runs;
    bool failed;
  } cases[] = {
      {"no sections", {false, {}}, {""}, false},
      {"side by side", {false, {section("a"), section("b"), section("c")}}, {"a", "b", "c"}, false},
      {"nested",
       {false, {section("a", {section("a1"), section("a2")}), section("b")}},
       {"a a/a1", "a a/a2", "b"},
       false},
      // A failure ends its run only; the next run goes on with the others.
      {"failing section",
       {false, {section("a"), failing("fails"), section("c")}},
       {"a", "fails", "c"},
       true},
      // A failed check lets its run go on, and fails the test.
      {"failing check", {false, {failing_a_check("a"), section("b")}}, {"a", "b"}, true},
      // The last section failing leaves no run over.
      {"last section failing", {false, {section("a"), failing("fails")}}, {"a", "fails"}, true},
      // Sections after a failing inner one are found in a later run.
      {"failing inner section",
       {false, {section("a", {failing("fails"), section("a2")}), section("b")}},
       {"a a/fails", "a a/a2", "b"},
       true},
      // A section whose own code fails takes its inner sections with it.
      {"failing outer section",
       {false, {failing("a", {section("a1"), section("a2")}), section("b")}},
       {"a", "b"},
       true},
      // The second section of a name beside another could never run: it
      // fails the test, and the others still run.
      {"repeated name", {false, {section("a"), section("a"), section("b")}}, {"a", "b"}, true},
      // A failure outside every section would only repeat: one run.
      {"failing set-up", {true, {section("a"), section("b")}}, {""}, true},
  };
  for (const auto& c : cases) {
    const CompletedTest result = run_script(c.script);
    EXPECT_EQ(runs, c.runs) << c.what;
    EXPECT_EQ(result.outcome.kind == OutcomeKind::failed, c.failed) << c.what;
  }
}

constexpr unsigned first_twice_line = __LINE__ + 4;

TestStatus two_sections_of_one_name(const void* /*data*/) {
  runs.emplace_back();
  VESK_SECTION("twice") {
    runs.back() += "first";
  }
  VESK_SECTION("twice") {
    runs.back() += "second";
  }
  return std::nullopt;
}

TEST(Sections, TwoOfOneNameSideBySideFailTheTestNamingBothPlaces) {
  runs.clear();
  TestEntry entry;
  entry.name = "sections::twice";
  entry.body_with_data = &two_sections_of_one_name;
  const CompletedTest result = execute_test(entry, ExecutionSettings{});
  EXPECT_EQ(result.outcome.kind, OutcomeKind::failed);
  EXPECT_EQ(runs, std::vector<std::string>{"first"});
  const std::string message = result.failure_message.value_or("");
  EXPECT_EQ(message.rfind("section \"twice\" appears twice side by side, at ", 0), 0u) << message;
  for (const unsigned line : {first_twice_line, first_twice_line + 3}) {
    EXPECT_NE(message.find("sections_test.cpp:" + std::to_string(line) + ":"), std::string::npos)
        << message;
  }
}

TEST(Sections, AHundredSectionsRunTheBodyAHundredTimes) {
  Script script;
  for (int i = 0; i < 100; ++i) script.parts.push_back(section("section " + std::to_string(i)));
  run_script(script);
  ASSERT_EQ(runs.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(runs[i], "section " + std::to_string(i));
}

TEST(Sections, ReportsNameTheSectionPathAndComeInOrder) {
  const Script script{false, {section("outer", {failing("first"), failing("second")})}};
  const CompletedTest result = run_script(script);
  EXPECT_EQ(result.outcome.kind, OutcomeKind::failed);
  // The first failure decides the outcome; its message holds the path.
  EXPECT_EQ(result.failure_message, "failed in first\nsection: outer > first");
  const std::string& output = result.captured_output;
  const std::size_t first = output.find("failed in first\nsection: outer > first\n");
  const std::size_t second = output.find("failed in second\nsection: outer > second\n");
  EXPECT_NE(first, std::string::npos) << output;
  EXPECT_NE(second, std::string::npos) << output;
  EXPECT_LT(first, second) << output;
}

}  // namespace
}  // namespace vesk::test_runner
