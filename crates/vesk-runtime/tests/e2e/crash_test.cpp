// A test that crashes the process with VESK_TEST_CRASH=abort, end to end: the
// line naming it, the process still ending by the signal, and what the run
// leaves behind — the premature-exit file, and no report at the report's
// path. The premature-exit file's normal ends are here too.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::run;

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

class CrashTest : public testing::Test {
 protected:
  void SetUp() override {
    // The crashing children inherit this: no core files.
    const rlimit no_core{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
  }
  std::string file(const std::string& name) const { return *directory_ / name; }

  /// Starts again with an empty directory.
  void fresh_directory() { directory_ = std::make_unique<vesk::e2e::TempDir>(); }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_->path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The crash ends the process, as VESK_TEST_CRASH=abort asks. The sanitizers
  // keep the fatal signals for themselves unless told not to; their own
  // options stay as the suite set them.
  static Invocation::Environment crash_env() {
    Invocation::Environment env = {
        {"VESK_FIXTURE_CRASH", "1"}, {"VESK_FIXTURE_SLEEP_MS", "1"}, {"VESK_TEST_CRASH", "abort"}};
    for (const char* variable : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
      const char* inherited = std::getenv(variable);
      std::string options = inherited != nullptr ? std::string(inherited) + ":" : "";
      env[variable] = options + "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
    }
    return env;
  }

  std::unique_ptr<vesk::e2e::TempDir> directory_ = std::make_unique<vesk::e2e::TempDir>();
};

TEST_F(CrashTest, WithTheSwitchTheCrashLineNamesTheTestAndTheProcessEndsByTheSignal) {
  for (const char* threads : {"--test-threads=1", "--test-threads=4"}) {
    Invocation::Environment env = crash_env();
    env["TEST_PREMATURE_EXIT_FILE"] = file("premature");
    env["VESK_TEST_REPORT"] = "junit:" + file("report.xml");
    env["XML_OUTPUT_FILE"] = file("bazel.xml");
    // Only the first crashing test: under several threads another one could
    // otherwise crash first.
    const Completed done =
        run({"vesk-runner-fixture", {threads, "--skip", "fixture::crashes_"}, env});

    EXPECT_EQ(done.status, -1) << threads;
    EXPECT_EQ(done.signal, SIGSEGV) << threads;
    const std::string crash_line = "error: test fixture::crashes died with signal SIGSEGV\n";
    ASSERT_TRUE(done.err.starts_with(crash_line)) << threads << "\n" << done.err;
    // Other tests may still be running under several threads (the
    // documentation test among them, whose name is not a fixture's): one
    // more line.
    const std::string rest = done.err.substr(crash_line.size());
    if (!rest.empty()) {
      EXPECT_TRUE(rest.starts_with("note: tests still running: ")) << rest;
      EXPECT_EQ(rest.find('\n'), rest.size() - 1) << rest;
    }
    if (std::string(threads) == "--test-threads=1") {
      EXPECT_EQ(rest, "");
      EXPECT_TRUE(done.out.ends_with("test fixture::crashes ... ")) << done.out;
    }

    // The marker says the process died; no report reached its path.
    EXPECT_TRUE(exists(file("premature"))) << threads;
    EXPECT_FALSE(exists(file("report.xml"))) << threads;
    EXPECT_FALSE(exists(file("bazel.xml"))) << threads;
    for (const std::string& name : entries()) {
      EXPECT_TRUE(name == "premature" || name.starts_with("report.xml.tmp.") ||
                  name.starts_with("bazel.xml.tmp."))
          << name;
    }
    fresh_directory();
  }
}

TEST_F(CrashTest, AThreadCountBeyondTheMachineStillRunsTheTestsAndNamesACrash) {
  for (const char* threads : {"--test-threads=400000", "--test-threads=18446744073709551615"}) {
    const Completed passing = run({"vesk-gemm-e2e", {threads}});
    EXPECT_EQ(passing.status, 0) << threads << "\n" << passing.err;
    EXPECT_NE(passing.out.find("\ntest result: ok. 1 passed; "), std::string::npos) << threads;

    const Completed crashing =
        run({"vesk-runner-fixture", {threads, "--exact", "fixture::crashes"}, crash_env()});
    EXPECT_EQ(crashing.signal, SIGSEGV) << threads;
    EXPECT_EQ(crashing.err, "error: test fixture::crashes died with signal SIGSEGV\n") << threads;
  }
}

// A reader that lets standard error fill up only delays the line.
TEST_F(CrashTest, CrashLineWaitsForAFullNonBlockingStandardError) {
  Invocation invocation{"vesk-runner-fixture", {"--exact", "fixture::crashes"}, crash_env()};
  invocation.full_nonblocking_stderr = true;
  const Completed done = run(invocation);
  EXPECT_EQ(done.signal, SIGSEGV);
  EXPECT_EQ(done.err, "error: test fixture::crashes died with signal SIGSEGV\n");
}

// A thread the test started dies: by a bad write, or by overflowing its stack.
TEST_F(CrashTest, CrashOnAThreadTheTestStartedNamesTheTest) {
  for (const char* test : {"threads::child_crashes", "threads::child_overflows"}) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers take a stack overflow for themselves.
    if (std::string(test) == "threads::child_overflows") continue;
#endif
    for (const char* threads : {"--test-threads=1", "--test-threads=3"}) {
      const Completed done = run({"vesk-runner-threads", {threads, "--exact", test}, crash_env()});
      EXPECT_EQ(done.signal, SIGSEGV) << test << " " << threads;
      EXPECT_EQ(done.err, std::string("error: test ") + test + " died with signal SIGSEGV\n")
          << threads;
    }
  }
}

TEST_F(CrashTest, WithoutTheSwitchTheFixtureDoesNotCrash) {
  const Completed done = run({"vesk-runner-fixture", {"--list"}, {{"VESK_FIXTURE_CRASH", "0"}}});
  EXPECT_EQ(done.out.find("crashes"), std::string::npos);
  EXPECT_NE(done.out.find("\n17 tests, 0 benchmarks\n"), std::string::npos);
}

TEST_F(CrashTest, PrematureExitFileIsGoneAfterEveryNormalEnd) {
  struct End {
    std::string program;
    std::vector<std::string> args;
    int status;
  };
  const std::vector<End> ends = {
      {"vesk-gemm-e2e", {}, 0},
      {"vesk-runner-fixture", {"--test-threads=2"}, 101},  // failing tests
      {"vesk-runner-fixture", {"-Zunstable-options", "--fail-fast"}, 101},
      {"vesk-runner-fixture", {"--list"}, 0},
      {"vesk-gemm-e2e", {"--no-such-option"}, 101},
  };
  for (const End& end : ends) {
    const Completed done = run({end.program,
                                end.args,
                                {{"TEST_PREMATURE_EXIT_FILE", file("premature")},
                                 {"VESK_TEST_EXPERIMENTAL", "1"},
                                 {"VESK_FIXTURE_SLEEP_MS", "1"}}});
    EXPECT_EQ(done.status, end.status) << end.program << " " << done.err;
    EXPECT_FALSE(exists(file("premature"))) << end.program;
  }
  // A path that cannot be made stops the run before any test, like a report
  // path.
  const Completed unmakeable =
      run({"vesk-gemm-e2e", {}, {{"TEST_PREMATURE_EXIT_FILE", file("missing/premature")}}});
  EXPECT_EQ(unmakeable.out, "");
  EXPECT_EQ(unmakeable.err,
            "error: io error when listing tests: No such file or directory (os error 2)\n");
  EXPECT_EQ(unmakeable.status, 101);
}

}  // namespace
