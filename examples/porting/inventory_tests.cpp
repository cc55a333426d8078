#include <stdexcept>
#include <vesk/test.hpp>

#include "inventory.hpp"

struct InventoryTest {
  void SetUp() { inventory.add("bolt", 3); }
  Inventory inventory;
};

VESK_TEST_F(InventoryTest, AddsToACount) {
  inventory.add("bolt", 2);
  VESK_CHECK_EQ(inventory.count("bolt"), 5, "after adding two");
}

VESK_TEST_F(InventoryTest, RefusesAnUnknownItem) {
  VESK_CHECK_THROWS(inventory.count("nut"), std::out_of_range);
}

VESK_PATTERN_P(AddedCounts, AreKept) {
  Inventory inventory;
  inventory.add("nut", param);
  VESK_CHECK_EQ(inventory.count("nut"), param);
}

VESK_INSTANTIATE_P(Small, AddedCounts, {0, 1, 7});

VESK_TEST(Inventory, CountsAWarehouse, vesk::ignore()) {}
