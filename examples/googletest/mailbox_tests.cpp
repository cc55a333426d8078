#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <vesk/test.hpp>

struct Mailbox {
  virtual ~Mailbox() = default;
  virtual void deliver(const std::string& to, const std::string& text) = 0;
};

struct MockMailbox : Mailbox {
  MOCK_METHOD(void, deliver, (const std::string& to, const std::string& text), (override));
};

std::vector<std::string> notify(Mailbox& mailbox, const std::vector<std::string>& people) {
  std::vector<std::string> told;
  for (const std::string& person : people) {
    if (person.empty()) continue;
    mailbox.deliver(person, "the build is green");
    told.push_back(person);
  }
  return told;
}

VESK_TEST(mailbox, tells_everyone_named) {
  MockMailbox mailbox;
  EXPECT_CALL(mailbox, deliver("ada", testing::HasSubstr("green")));
  EXPECT_CALL(mailbox, deliver("lin", testing::_));
  EXPECT_THAT(notify(mailbox, {"ada", "", "lin"}), testing::ElementsAre("ada", "lin"));
}

class QuietMailbox : public testing::Test {
 protected:
  void SetUp() override { EXPECT_CALL(mailbox, deliver).Times(0); }
  testing::StrictMock<MockMailbox> mailbox;
};

VESK_TEST_F(QuietMailbox, tells_nobody_of_an_empty_list) {
  EXPECT_TRUE(notify(mailbox, {}).empty());
  ASSERT_FALSE(HasFailure());
}
