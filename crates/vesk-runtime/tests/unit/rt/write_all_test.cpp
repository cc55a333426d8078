// The runtime's one write loop over a non-blocking pipe that fills up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "rt/output/print.hpp"

namespace vesk::rt {
namespace {

TEST(WriteAll, WaitsWhileANonBlockingPipeIsFull) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
  // The pipe starts full, so the first write already answers EAGAIN.
  std::string expected;
  while (::write(ends[1], "f", 1) == 1) expected.push_back('f');
  ASSERT_EQ(errno, EAGAIN);

  std::string payload(256 * 1024, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
  expected += payload;

  std::string received;
  std::thread reader([&] {
    // A slow reader; how slow only decides how long the writer waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char buffer[4096];
    while (received.size() < expected.size()) {
      const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
  });
  EXPECT_EQ(write_all(ends[1], payload), 0);
  ::close(ends[1]);  // the reader ends at the end of the data, whatever got written
  reader.join();
  EXPECT_TRUE(received == expected) << received.size() << " of " << expected.size() << " bytes";
  ::close(ends[0]);
}

TEST(WriteAll, ReaderGoingAwayWhileWaitingIsAnError) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  while (::write(ends[1], "f", 1) == 1) {
  }
  // The runtime ignores the broken-pipe signal at start; so does this test.
  const auto previous = ::signal(SIGPIPE, SIG_IGN);
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::close(ends[0]);
  });
  EXPECT_EQ(write_all(ends[1], "more"), EPIPE);
  closer.join();
  ::signal(SIGPIPE, previous);
  ::close(ends[1]);
}

}  // namespace
}  // namespace vesk::rt
