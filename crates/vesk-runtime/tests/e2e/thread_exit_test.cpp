// A test whose thread exits or is cancelled instead of returning: it fails
// with a message saying so, keeps what it printed, and the run goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "expect.hpp"
#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::masked;
using vesk::e2e::run;

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(ThreadExit, FailsTheTestAndTheRunGoesOn) {
  const std::string expected =
      "\n"
      "running 3 tests\n"
      "test threads::cancelled ... FAILED\n"
      "test threads::exits ... FAILED\n"
      "test threads::passes ... ok\n"
      "\n"
      "failures:\n"
      "\n"
      "---- threads::cancelled stdout ----\n"
      "note: the test's thread exited without returning\n"
      "---- threads::exits stdout ----\n"
      "printed before the thread exits\n"
      "note: the test's thread exited without returning\n"
      "\n"
      "failures:\n"
      "    threads::cancelled\n"
      "    threads::exits\n"
      "\n"
      "test result: FAILED. 1 passed; 2 failed; 0 ignored; 0 measured; 2 filtered out; "
      "finished in {S}s\n"
      "\n";
  // Several threads report in the order the tests end; the lines are the same.
  for (const char* threads : {"--test-threads=1", "--test-threads=3"}) {
    const Completed done =
        run({"vesk-runner-threads",
             {threads, "--exact", "threads::cancelled", "threads::exits", "threads::passes"}});
    EXPECT_EQ(done.status, 101) << threads << "\n" << done.err;
    EXPECT_EQ(done.err, "") << threads;
    if (std::string(threads) == "--test-threads=1") {
      EXPECT_EQ(masked(done.out), expected);
    } else {
      EXPECT_EQ(sorted_lines(masked(done.out)), sorted_lines(expected)) << done.out;
    }
  }
}

}  // namespace
