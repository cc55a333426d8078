// Placeholder.
#include <gtest/gtest.h>
// Holds one empty test, which passes once the file builds.
TEST(E2ePlaceholder, Builds) {}
