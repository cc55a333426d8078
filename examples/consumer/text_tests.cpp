// Tests of text handling: one that passes, one that fails on purpose (the
// project's ctest expects it to), one ignored.
#include <string>
#include <vesk/test.hpp>

#include "shared_log.hpp"

SharedLog& text_library_log() {
  return vesk::shared<SharedLog>();
}

VESK_TEST(text, joins) {
  const std::string joined = std::string("acc") + "elerator";
  VESK_CHECK(joined.size() == 11);
  VESK_ASSERT_EQ(joined, "accelerator");
}

VESK_TEST(text, fails_on_purpose) {
  VESK_ASSERT_EQ(std::string("colour"), "color", "spelling differs");
}

VESK_TEST(text, needs_a_terminal, vesk::ignore("needs a terminal")) {
  VESK_ASSERT(false);
}
