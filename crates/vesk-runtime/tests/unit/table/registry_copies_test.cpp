// Tests of finding tests registered with another copy of the runner: only a
// second copy of this process refuses the run, and the notes never outlive
// the check.
#include "test_runner/table/registry_copies.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace vesk::test_runner {
namespace {

const int program_registry = 0;
const int library_registry = 0;

TEST(RegistryCopies, RefusesOnlyASecondCopyOfThisProcess) {
  ::unsetenv("VESK_REGISTERING_COPIES");
  EXPECT_EQ(check_other_registering_copies(&program_registry), std::nullopt);

  note_registering_copy(&program_registry);
  EXPECT_EQ(check_other_registering_copies(&program_registry), std::nullopt);

  // The library's copy alone holds tests: the program's entry would run none.
  note_registering_copy(&library_registry);
  EXPECT_NE(check_other_registering_copies(&program_registry), std::nullopt);

  note_registering_copy(&program_registry);
  note_registering_copy(&library_registry);
  const std::optional<std::string> refusal = check_other_registering_copies(&program_registry);
  ASSERT_NE(refusal, std::nullopt);
  EXPECT_NE(refusal->find("second copy of the runner"), std::string::npos) << *refusal;
  EXPECT_EQ(std::getenv("VESK_REGISTERING_COPIES"), nullptr);
}

TEST(RegistryCopies, IgnoresNotesInheritedFromAnotherProcess) {
  std::ostringstream parent;
  parent << std::hex << ::getppid() << " 1234";
  ::setenv("VESK_REGISTERING_COPIES", parent.str().c_str(), 1);
  note_registering_copy(&program_registry);
  EXPECT_EQ(check_other_registering_copies(&program_registry), std::nullopt);
  EXPECT_EQ(std::getenv("VESK_REGISTERING_COPIES"), nullptr);
}

}  // namespace
}  // namespace vesk::test_runner
