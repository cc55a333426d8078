// A test that keeps GoogleMock's mocks and matchers: linked with
// vesk::gtest_interop, an unmet EXPECT_CALL or a failed EXPECT_THAT fails it.
#include <gmock/gmock.h>

#include <string>
#include <vector>
#include <vesk/test.hpp>

namespace {

class Journal {
 public:
  virtual ~Journal() = default;
  virtual void record(const std::string& line) = 0;
};

class MockJournal : public Journal {
 public:
  MOCK_METHOD(void, record, (const std::string& line), (override));
};

// Records each word on a line of its own.
void record_words(Journal& journal, const std::vector<std::string>& words) {
  for (const std::string& word : words) journal.record(word);
}

}  // namespace

VESK_TEST(journal, records_each_word) {
  MockJournal journal;
  const std::vector<std::string> words{"to", "be"};
  EXPECT_THAT(words, ::testing::ElementsAre("to", "be"));
  ::testing::InSequence in_order;
  EXPECT_CALL(journal, record("to"));
  EXPECT_CALL(journal, record("be"));
  record_words(journal, words);
}

// A pattern named as one in arithmetic_tests.cpp, with a body of its own.
VESK_PATTERN_P(parity, holds) {
  VESK_ASSERT_EQ(param % 2, 1);
}
VESK_INSTANTIATE_P(odd, parity, {3});
