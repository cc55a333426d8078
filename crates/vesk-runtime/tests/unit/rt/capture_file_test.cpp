// The capture file kept on descriptors 1 and 2 from one test to the next, in
// a death-test child whose standard output is a pipe standing for the console.
#include "rt/output/capture_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vesk::rt {
namespace {

void put(int fd, const char* text) {
  (void)!::write(fd, text, std::char_traits<char>::length(text));
}

// Each test's take, in brackets, then what reached the console, in braces:
// a test's own writes only, and what was written while no test ran, on the
// console, also after a test closed or replaced the descriptors.
TEST(CaptureFileDeathTest, EachTestTakesItsOwnWritesAndTheConsoleWhatNoTestWrote) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        int console[2];
        if (::pipe2(console, O_NONBLOCK) != 0) std::_Exit(2);
        ::dup2(console[1], STDOUT_FILENO);
        ::close(console[1]);
        keep_capture_file_between_tests(true);
        std::string seen;

        int file = install_capture_file();
        put(STDOUT_FILENO, "one\n");
        put(STDERR_FILENO, "err one\n");
        seen += "[" + take_capture_file(file) + "]";
        put(STDOUT_FILENO, "between\n");

        file = install_capture_file();
        seen += "[" + take_capture_file(file) + "]";
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
        ::close(STDERR_FILENO);

        file = install_capture_file();
        put(STDOUT_FILENO, "three\n");
        put(STDERR_FILENO, "err three\n");
        seen += "[" + take_capture_file(file) + "]";
        put(STDOUT_FILENO, "after\n");
        end_capture_file_run();

        char bytes[256];
        const ssize_t got = ::read(console[0], bytes, sizeof bytes);
        seen += "{" + std::string(bytes, got > 0 ? static_cast<std::size_t>(got) : 0) + "}";
        std::fputs(seen.c_str(), stderr);
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "^\\[one\nerr one\n\\]\\[\\]\\[three\nerr three\n\\]\\{between\nafter\n\\}$");
}

}  // namespace
}  // namespace vesk::rt
