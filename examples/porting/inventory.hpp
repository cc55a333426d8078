// An inventory of counted items: the code both test files test.
#pragma once

#include <map>
#include <string>

class Inventory {
 public:
  void add(const std::string& item, int count) { counts_[item] += count; }
  int count(const std::string& item) const { return counts_.at(item); }

 private:
  std::map<std::string, int> counts_;
};
