// Listings go out in a few large writes: the same bytes, far fewer writes,
// and a failing write still ends as the writer's error.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "test_runner/report/output.hpp"

namespace vesk::test_runner {
namespace {

// Sends text through an OutputWriter, in two tests by way of a BatchingSink, into a sink that
// keeps each write as its own string and returns a chosen error number, 0 for success. The tests
// can therefore check both the bytes and how they were cut into writes. Text may wait in the batch
// or in a held writer, so a flush or release comes before the full output is compared.
class RecordingSink final : public Sink {
 public:
  explicit RecordingSink(int error = 0) : error_(error) {}
  int write(std::string_view bytes) override {
    // The bytes are recorded even when an error is returned, so a failed write still counts as one
    // entry.
    writes.emplace_back(bytes);
    return error_;
  }
  std::vector<std::string> writes;

 private:
  int error_;
};

TEST(BatchingSink, TenThousandListedTestsGoOutWholeInAtMostSixteenWrites) {
  RecordingSink recorded;
  BatchingSink batched(recorded);
  OutputWriter out(batched);
  std::string expected;
  for (int i = 0; i < 10'000; ++i) {
    char line[32];
    // Each line is 19 characters and fits the buffer with its terminator. All lines together are
    // 190,000 bytes, so 16 writes would average nearly 12,000 bytes each.
    std::snprintf(line, sizeof line, "many::t%05d: test\n", i);
    out.write(line);
    expected += line;
  }
  out.write("\n10000 tests, 0 benchmarks\n");
  expected += "\n10000 tests, 0 benchmarks\n";
  out.flush();

  std::string written;
  for (const std::string& piece : recorded.writes) written += piece;
  EXPECT_EQ(written, expected);
  EXPECT_LE(recorded.writes.size(), 16u);
  EXPECT_FALSE(out.failed());
}

TEST(BatchingSink, AFailingWriteIsTheWritersErrorAndNothingMoreIsWritten) {
  RecordingSink failing(ENOSPC);
  // With a batch size of 8, the five bytes of the first write stay waiting, and the longer second
  // text forces the write that fails.
  BatchingSink batched(failing, 8);
  OutputWriter out(batched);
  out.write("small");
  EXPECT_TRUE(failing.writes.empty());
  out.write("enough to pass the batch");
  EXPECT_EQ(out.error(), ENOSPC);
  out.write("dropped");
  out.flush();
  EXPECT_EQ(failing.writes.size(), 1u);
}

TEST(OutputWriter, HeldPiecesGoOutTogetherAtEachFlushUntilReleased) {
  RecordingSink recorded;
  OutputWriter out(recorded);
  out.hold();
  out.write("ok\n");
  out.write("test b ... ");
  EXPECT_TRUE(recorded.writes.empty());
  out.flush();
  out.write("ok\n");
  out.release();
  out.write("\ntest result\n");
  // The flush joins the two held pieces into one write. After the release, the last text goes out
  // without another flush.
  EXPECT_EQ(recorded.writes,
            (std::vector<std::string>{"ok\ntest b ... ", "ok\n", "\ntest result\n"}));

  RecordingSink failing(EPIPE);
  OutputWriter broken(failing);
  broken.hold();
  broken.write("ok\n");
  EXPECT_FALSE(broken.failed()) << "nothing was written yet";
  broken.flush();
  EXPECT_EQ(broken.error(), EPIPE);
}

}  // namespace
}  // namespace vesk::test_runner
