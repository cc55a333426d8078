// GoogleTest's side of the short-test comparison: N empty tests, N from
// VESK_MANY_TESTS (default 10000) like vesk-runner-many, registered at start
// so one source makes any count. Run with standard output on /dev/null.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class Empty : public testing::Test {
 public:
  void TestBody() override {}
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* count = std::getenv("VESK_MANY_TESTS");
  const long tests = count != nullptr ? std::strtol(count, nullptr, 10) : 10000;
  for (long i = 0; i < tests; ++i) {
    const std::string name = "test_" + std::to_string(i);
    testing::RegisterTest("many", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new Empty; });
  }
  return RUN_ALL_TESTS();
}
