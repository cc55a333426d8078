// jq and xmllint as child processes, reading their input from scratch files.
#include "external_tools.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vesk::e2e {

ScratchFile::ScratchFile(const std::string& contents) : path_(directory_ / "input") {
  std::ofstream(path_, std::ios::binary) << contents;
}

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

Completed run_jq(const std::vector<std::string>& arguments, const std::string& input) {
  const std::string jq = find_on_path("jq");
  if (jq.empty()) {
    ADD_FAILURE() << "jq is needed to read the json report (Debian package jq)";
    return {};
  }
  const ScratchFile file(input);
  std::vector<std::string> args = arguments;
  args.push_back(file.path());
  return run({jq, args, {}});
}

std::vector<std::string> parse_json_lines(const std::string& lines) {
  EXPECT_TRUE(lines.empty() || lines.back() == '\n') << "the last line is not ended:\n" << lines;
  // Each line is read as text and parsed on its own, so a line holding two
  // values or half of one is rejected rather than joined with its neighbours.
  const Completed parsed = run_jq({"-R", "-c", "fromjson"}, lines);
  EXPECT_EQ(parsed.status, 0) << parsed.err << "\nin:\n" << lines;
  EXPECT_EQ(parsed.err, "");
  std::vector<std::string> values;
  std::istringstream stream(parsed.out);
  for (std::string value; std::getline(stream, value);) values.push_back(value);
  EXPECT_EQ(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')), values.size())
      << "every line must hold exactly one JSON value:\n"
      << lines;
  return values;
}

std::string jq_raw(const std::string& filter, const std::string& lines) {
  const Completed done = run_jq({"-r", filter}, lines);
  EXPECT_EQ(done.status, 0) << done.err;
  return done.out;
}

void expect_valid_junit(const std::string& document) {
  const std::string xmllint = find_on_path("xmllint");
  if (xmllint.empty()) {
    ADD_FAILURE() << "xmllint is needed to read the junit report (Debian package libxml2-utils)";
    return;
  }
  const ScratchFile file(document);
  // The schema is a reference copy kept outside the repository; a clean
  // clone without it still gets the well-formedness check.
  const std::string schema = std::string(VESK_SOURCE_DIR) + "/../shared/schemas/junit-10.xsd";
  std::vector<std::string> args = {"--noout"};
  if (std::filesystem::exists(schema)) {
    args.push_back("--schema");
    args.push_back(schema);
  }
  args.push_back(file.path());
  const Completed checked = run({xmllint, args, {}});
  EXPECT_EQ(checked.status, 0) << checked.err << "\nin:\n" << document;
}

}  // namespace vesk::e2e
