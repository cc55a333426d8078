// The end-to-end tests' temporary directories: in TMPDIR, and gone afterwards
// however the test ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "external_tools.hpp"
#include "process.hpp"

namespace {

namespace fs = std::filesystem;
using vesk::e2e::TempDir;

// Points TMPDIR at a fresh directory for one test, and puts it back after.
class FreshTmpdir {
 public:
  FreshTmpdir() {
    std::string pattern = (fs::temp_directory_path() / "vesk-tmpdir-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (const char* old = std::getenv("TMPDIR")) previous_ = old;
    ::setenv("TMPDIR", path_.c_str(), 1);
  }
  ~FreshTmpdir() {
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  bool empty() const { return fs::is_empty(path_); }

 private:
  std::string path_;
  std::optional<std::string> previous_;
};

TEST(TempDir, LiesInTmpdirAndGoesWithEverythingInIt) {
  const FreshTmpdir tmpdir;
  {
    const TempDir directory;
    EXPECT_TRUE(directory.path().starts_with(tmpdir.path() + "/vesk-e2e-")) << directory.path();
    fs::create_directory(directory / "sub");
    std::ofstream(directory / "sub/file") << "contents";
    const vesk::e2e::ScratchFile scratch("input");
    EXPECT_TRUE(scratch.path().starts_with(tmpdir.path() + "/")) << scratch.path();
    EXPECT_FALSE(tmpdir.empty());
  }
  EXPECT_TRUE(tmpdir.empty());

  // A test that stops half-way (a failed ASSERT returns, an exception
  // unwinds) leaves nothing either.
  try {
    const TempDir directory;
    std::ofstream(directory / "log") << "half-written";
    throw std::runtime_error("stopped");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(tmpdir.empty());
}

}  // namespace
