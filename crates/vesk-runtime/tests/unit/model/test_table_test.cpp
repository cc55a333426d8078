// The executable's one-entry table: every field, and a source position that
// is where the test function's name really stands.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_runner/model/test_entry.hpp"

namespace tests {
// Checks the one-entry test table field by field, then opens the source file the entry names and
// compares the recorded position with the text found there. Lines and columns count from 1, and
// the end column is exclusive.
extern const vesk::test_runner::TestEntry test_table[1];
}

namespace {

// A file that can't be opened gives no lines, which the size check in the test then reports.
std::vector<std::string> source_lines(const std::string& relative_path) {
  std::ifstream file(std::string(VESK_SOURCE_DIR) + "/" + relative_path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

TEST(TestTable, HoldsTheBijectionTestWithItsRealPosition) {
  const vesk::test_runner::TestEntry& entry = tests::test_table[0];
  EXPECT_EQ(entry.name, "tests::amp_block_layouts_are_bijections");
  EXPECT_FALSE(entry.ignore);
  EXPECT_FALSE(entry.ignore_message.has_value());
  EXPECT_FALSE(entry.expected_failure.expected());
  EXPECT_FALSE(entry.compile_fail);
  EXPECT_FALSE(entry.compile_only);
  EXPECT_EQ(entry.kind, vesk::test_runner::TestKind::unclassified);
  EXPECT_EQ(entry.source_file, "crates/vesk-runtime/src/bin/vesk-gemm-e2e.cpp");
  // Guards the call below, which runs the real test body.
  ASSERT_NE(entry.body, nullptr);
  EXPECT_FALSE(entry.body().has_value());

  const std::vector<std::string> lines = source_lines(std::string(entry.source_file));
  ASSERT_GE(lines.size(), entry.start_line);
  ASSERT_EQ(entry.start_line, entry.end_line);
  const std::string& line = lines[entry.start_line - 1];
  const std::string function = "amp_block_layouts_are_bijections";
  EXPECT_EQ(line.substr(entry.start_column - 1, entry.end_column - entry.start_column), function);
  // Needed besides the comparison above, because substr stops at the end of the line and would
  // hide an end column that lies too far right.
  EXPECT_EQ(entry.end_column - entry.start_column, function.size());
  EXPECT_TRUE(line.starts_with("void ")) << "the position must name the test function: " << line;
}

}  // namespace
