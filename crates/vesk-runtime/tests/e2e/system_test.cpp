// Tests that use the process as a program of one thread would
// (vesk-runner-system): signals sent to the process reach the test waiting
// for them, threads start under the limits the process was given and in a
// program linked statically, and the process keeps its own name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "expect.hpp"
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

// The names of process `pid` and of the processes it started, as the kernel
// keeps them.
std::vector<std::string> process_names(pid_t pid) {
  std::vector<std::string> names;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::getline(comm, names.emplace_back());
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  for (pid_t child = 0; children >> child;) {
    std::ifstream child_comm("/proc/" + std::to_string(child) + "/comm");
    std::getline(child_comm, names.emplace_back());
  }
  return names;
}

// Also once a crash has started the program again: the sleeping test runs
// after the crash, in the image that goes on, whose name the kernel first
// sets to that of the file it was started from (/proc/self/exe).
TEST(System, TheProcessKeepsItsOwnName) {
  const std::string program = vesk::e2e::bin_path("vesk-runner-fixture");
  // The name as the kernel keeps it: at most 15 bytes of the file's name.
  const std::string expected = std::filesystem::path(program).filename().string().substr(0, 15);
  for (const bool crash_first : {false, true}) {
    SCOPED_TRACE(crash_first ? "after a crash" : "from the start");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("VESK_FIXTURE_SLEEP_MS", "3000", 1);
      if (crash_first) ::setenv("VESK_FIXTURE_CRASH", "1", 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execl(program.c_str(), program.c_str(), "--test-threads=1", "--exact", "fixture::crashes",
              "fixture::sleeps", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The sleeping test's start is reported just before it runs: after the
    // crash, by the image that goes on.
    std::string text;
    char buffer[256];
    for (ssize_t got = 0; text.find("test fixture::sleeps ... ") == std::string::npos &&
                          (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    std::vector<std::string> names;
    for (int attempt = 0; attempt < 200; ++attempt) {
      names = process_names(child);
      if (std::all_of(names.begin(), names.end(),
                      [&](const std::string& name) { return name == expected; })) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const std::string& name : names) EXPECT_EQ(name, expected);
  }
}

bool under_a_sanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}

// `program` with `arguments`, run by /bin/sh under the limits of `limits`
// (ulimit's options and values, as "-v 300000").
Invocation under_limits(const std::string& limits, const std::string& program,
                        std::vector<std::string> arguments) {
  Invocation invocation(
      "/bin/sh", {"-c", "ulimit " + limits + " && exec \"$@\"", "sh", vesk::e2e::bin_path(program)},
      bounded);
  invocation.args.insert(invocation.args.end(), arguments.begin(), arguments.end());
  return invocation;
}

// A limit of processes binds only a user without privilege, and counts every
// process and thread of that user: `invocation` runs as a user id of its own
// that nothing else uses. Empty where that cannot be (not root, or the
// program is out of that user's reach).
std::optional<Invocation> as_a_user_of_its_own(int max_processes, Invocation invocation) {
  const char* const setpriv = "/usr/bin/setpriv";
  if (::geteuid() != 0 || !std::filesystem::exists(setpriv)) return std::nullopt;
  const std::string user = std::to_string(60000 + ::getpid() % 5000);
  const std::vector<std::string> as_user{"--reuid=" + user, "--regid=" + user, "--clear-groups"};
  const std::string program = vesk::e2e::bin_path(invocation.program);
  Invocation reachable(setpriv, as_user);
  reachable.args.insert(reachable.args.end(), {"/bin/sh", "-c", "test -x \"$1\"", "sh", program});
  if (vesk::e2e::run(reachable).status != 0) return std::nullopt;

  std::vector<std::string> args = as_user;
  args.insert(args.end(), {"prlimit", "--nproc=" + std::to_string(max_processes), program});
  args.insert(args.end(), invocation.args.begin(), invocation.args.end());
  invocation.program = setpriv;
  invocation.args = std::move(args);
  return invocation;
}

// Under a limit of threads or of address space, the tests pass as they do
// in a program that runs one test at a time: where the system refuses a
// thread, fewer tests run at once, and a test refused a thread of its own
// beside others runs again alone. Each test starts four threads in turn.
TEST(System, TestsPassUnderLimitsAsOneAtATimeWould) {
  for (const char* threads : {"--test-threads=1", "--test-threads=8"}) {
    SCOPED_TRACE(threads);
    // The main thread, a test's and one of its own: the fewest that can pass.
    if (const std::optional<Invocation> few = as_a_user_of_its_own(
            under_a_sanitizer() ? 8 : 3,
            Invocation("vesk-runner-system", {threads, "limits::"}, bounded))) {
      SCOPED_TRACE("processes");
      expect_all_passed(vesk::e2e::run(*few), 16);
    }
    // A sanitizer's shadow memory takes more address space than this.
    if (!under_a_sanitizer()) {
      SCOPED_TRACE("address space");
      expect_all_passed(
          vesk::e2e::run(under_limits("-v 300000", "vesk-runner-system", {threads, "limits::"})),
          16);
    }
  }
}
// A test whose thread runs out of memory before its body runs (the runner's
// own set-up, made to fail here by a variable of the project's tests) is
// reported failed, saying why; the run goes on and ends, where before it
// waited for a result that never came.
TEST(System, ATestWhoseThreadRunsOutOfMemoryFailsSayingWhy) {
  const std::string expected_end =
      "\nfailures:\n"
      "\n"
      "---- fixture::passes stdout ----\n"
      "note: the runner ran out of memory for this test: the process's limit of address space "
      "(ulimit -v) was reached, or the system has no memory left\n"
      "\n"
      "failures:\n"
      "    fixture::passes\n"
      "\n"
      "test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 15 filtered out; "
      "finished in {S}s\n"
      "\n";
  for (const char* threads : {"--test-threads=1", "--test-threads=4"}) {
    SCOPED_TRACE(threads);
    Invocation invocation("vesk-runner-fixture",
                          {threads, "--exact", "fixture::passes", "fixture::prints_and_passes"},
                          bounded);
    invocation.env["VESK_INTERNAL_SETUP_FAILS_FOR"] = "fixture::passes";
    const Completed done = vesk::e2e::run(invocation);
    EXPECT_EQ(done.status, 101) << done.err;
    const std::string out = vesk::e2e::mask_duration(done.out);
    const std::size_t failures = out.find("\nfailures:\n");
    ASSERT_NE(failures, std::string::npos) << out;
    EXPECT_EQ(out.substr(failures), expected_end);
    EXPECT_NE(out.find("test fixture::prints_and_passes ... ok\n"), std::string::npos) << out;
  }
}

}  // namespace
