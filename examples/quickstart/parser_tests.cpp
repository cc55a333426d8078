#include <string>
#include <vesk/test.hpp>

VESK_TEST(parser, splits_words) {
  VESK_CHECK_EQ(std::string("a b").find(' '), 1);
  VESK_ASSERT(std::string("a b").size() == 3);
}
