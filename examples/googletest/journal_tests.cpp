#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <vesk/test.hpp>

class Journal {
 public:
  virtual ~Journal() = default;
  virtual void record(const std::string& line) = 0;
};

class MockJournal : public Journal {
 public:
  MOCK_METHOD(void, record, (const std::string& line), (override));
};

void record_words(Journal& journal, const std::vector<std::string>& words) {
  for (const std::string& word : words) journal.record(word);
}

VESK_TEST(journal, records_each_word) {
  MockJournal journal;
  const std::vector<std::string> words{"to", "be"};
  EXPECT_THAT(words, testing::ElementsAre("to", "be"));
  testing::InSequence in_order;
  EXPECT_CALL(journal, record("to"));
  EXPECT_CALL(journal, record("be"));
  record_words(journal, words);
}

class JournalTest : public testing::Test {
 protected:
  void SetUp() override { EXPECT_CALL(journal, record("opened")); }
  void TearDown() override { testing::Mock::VerifyAndClearExpectations(&journal); }
  testing::StrictMock<MockJournal> journal;
};

VESK_TEST_F(JournalTest, opens_first) {
  journal.record("opened");
  ASSERT_FALSE(HasFailure());
}
