// Tests that use the process as a program of one thread would
// (vesk-runner-system): signals sent to the process reach the test waiting
// for them, threads start under the limits the process was given and in a
// program linked statically, and the process keeps its own name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;

// A test that waits for ever fails within the limit instead.
const Invocation::Environment bounded{{"VESK_TEST_TIMEOUT", "20"}};

void expect_all_passed(const Completed& done, int passed) {
  EXPECT_EQ(done.status, 0) << done.out << done.err;
  EXPECT_NE(done.out.find("test result: ok. " + std::to_string(passed) + " passed; 0 failed;"),
            std::string::npos)
      << done.out;
}

TEST(System, SignalsSentToTheProcessReachTheTestWaitingForThem) {
  struct Case {
    std::vector<std::string> args;
    int passed;
  };
  // Two such tests side by side would take each other's signals, as two
  // threads of any program would: with four threads each runs alone.
  const Case cases[] = {{{"--test-threads=1", "signals::"}, 2},
                        {{"--test-threads=4", "signals::pause_wakes_on_alarm"}, 1},
                        {{"--test-threads=4", "signals::sigwait"}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    expect_all_passed(vesk::e2e::run({"vesk-runner-system", c.args, bounded}), c.passed);
  }
}

TEST(System, ThreadsStartInAProgramLinkedStatically) {
  const std::string program = vesk::e2e::bin_path("vesk-runner-system-static");
  if (!std::filesystem::exists(program)) {
    GTEST_SKIP() << "the toolchain links no static program here";
  }
  expect_all_passed(vesk::e2e::run({program, {"limits::"}, bounded}), 16);
}

TEST(System, TheProcessKeepsItsOwnName) {
  const std::string program = vesk::e2e::bin_path("vesk-runner-fixture");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("VESK_FIXTURE_SLEEP_MS", "3000", 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execl(program.c_str(), program.c_str(), "fixture::sleeps", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The name as the kernel keeps it: at most 15 bytes of the file's name.
  const std::string expected = std::filesystem::path(program).filename().string().substr(0, 15);
  std::string name;
  for (int attempt = 0; attempt < 100 && name != expected; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::getline(comm, name);
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(name, expected);
}

}  // namespace
