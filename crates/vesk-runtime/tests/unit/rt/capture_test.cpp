// What the crash handler copies of a test's captured output: all of it when
// it fits, else the bytes nearest the crash after a line that says how many
// earlier ones are left out.
#include "rt/output/capture.hpp"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace vesk::rt
