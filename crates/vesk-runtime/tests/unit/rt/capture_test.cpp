// What the crash handler copies of a test's captured output: all of it when
// it fits, else the bytes nearest the crash after a line that says how many
// earlier ones are left out. Output larger than one piece of the buffer, and
// output captured at the descriptors, come back whole and in order.
#include "rt/output/capture.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace vesk::rt {
namespace {

// 200 bytes that show where a cut falls: "abc...zabc...".
std::string alphabet_run() {
  std::string text;
  for (int i = 0; i < 200; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

TEST(CaptureBufferTest, ACrashCopyKeepsWhatIsNearestTheCrashAndSaysWhatIsLeftOut) {
  struct Case {
    std::string output;
    std::size_t capacity;
    std::string copied;
  };
  const Case cases[] = {
      {"", 60, ""},
      {"short\n", 60, "short\n"},
      {alphabet_run().substr(0, 60), 60, alphabet_run().substr(0, 60)},
      {alphabet_run(), 60, "[... 187 bytes of earlier output left out ...]\nfghijklmnopqr"},
      // No room for the line: only the last bytes.
      {alphabet_run(), 10, "ijklmnopqr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output.size());
    CaptureBuffer buffer;
    buffer.append(c.output);
    std::vector<unsigned char> destination(c.capacity + 1, '#');
    const std::size_t size = buffer.copy_when_free(destination.data(), c.capacity);
    EXPECT_EQ(std::string(destination.begin(), destination.begin() + size), c.copied);
    EXPECT_EQ(destination[c.capacity], '#');
  }
}

TEST(CaptureBufferTest, OutputOverManyPiecesComesBackWholeAndItsTailToACrash) {
  std::string written;
  CaptureBuffer buffer;
  // Uneven appends, so that pieces end inside them.
  for (int i = 0; i < 3000; ++i) {
    const std::string piece =
        std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'x');
    written += piece;
    buffer.append(piece);
  }
  ASSERT_GT(written.size(), 128u * 1024);
  std::vector<unsigned char> tail(70'000);
  const std::size_t size = buffer.copy_when_free(tail.data(), tail.size());
  const std::string copied(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(size));
  const std::size_t line_end = copied.find('\n') + 1;
  EXPECT_EQ(copied.substr(line_end), written.substr(written.size() - (size - line_end)));
  EXPECT_EQ(buffer.take(), written);
  EXPECT_EQ(buffer.take(), "");
}

// As a test ends its buffer is sealed: later appends (a thread that
// outlived it) are refused, and what it held is taken whole, or let go of
// when no report will show it.
TEST(CaptureBufferTest, ASealedBufferRefusesAppendsAndKeepsItsBytesUntilTakenOrDiscarded) {
  const std::string output(100'000, 'o');
  CaptureBuffer taken;
  taken.append(output);
  EXPECT_EQ(taken.seal(), "");
  EXPECT_TRUE(taken.closed());
  EXPECT_FALSE(taken.append("late"));
  EXPECT_EQ(taken.take(), output);

  CaptureBuffer discarded;
  discarded.append(output);
  (void)discarded.seal();
  discarded.discard();
  EXPECT_EQ(discarded.take(), "");
}

// At the descriptors the test's own writes, raw or through the C streams,
// come first in the order written, what stdout still holds is in a crash's
// copy, and a note another thread appends follows them all.
TEST(CaptureBufferTest, AtTheDescriptorsTheTestsOwnWritesComeBeforeOthersNotes) {
  auto buffer = std::make_shared<CaptureBuffer>();
  ASSERT_TRUE(buffer->capture_descriptors());
  CaptureHandle previous = set_thread_capture(buffer);
  (void)!::write(STDOUT_FILENO, "raw 1\n", 6);
  buffer->append("appended 2\n");
  std::fputs("held 3\n", stdout);
  std::thread([&buffer] { buffer->append("note\n"); }).join();
  std::vector<unsigned char> copy(200);
  const std::size_t size = buffer->copy_when_free(copy.data(), copy.size());
  EXPECT_EQ(std::string(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(size)),
            "raw 1\nappended 2\nheld 3\nnote\n");
  set_thread_capture(std::move(previous));
  buffer->release_descriptors();
  EXPECT_EQ(buffer->take(), "raw 1\nappended 2\nheld 3\nnote\n");
}

}  // namespace
}  // namespace vesk::rt
