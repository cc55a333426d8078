#include <gtest/gtest.h>

#include <stdexcept>

#include "inventory.hpp"

class InventoryTest : public testing::Test {
 protected:
  void SetUp() override { inventory.add("bolt", 3); }
  Inventory inventory;
};

TEST_F(InventoryTest, AddsToACount) {
  inventory.add("bolt", 2);
  EXPECT_EQ(inventory.count("bolt"), 5) << "after adding two";
}

TEST_F(InventoryTest, RefusesAnUnknownItem) {
  EXPECT_THROW(inventory.count("nut"), std::out_of_range);
}

class AddedCounts : public testing::TestWithParam<int> {};

TEST_P(AddedCounts, AreKept) {
  Inventory inventory;
  inventory.add("nut", GetParam());
  EXPECT_EQ(inventory.count("nut"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Small, AddedCounts, testing::Values(0, 1, 7));

TEST(Inventory, DISABLED_CountsAWarehouse) {}
