// The tests of isolation_costs.cpp that print 1 MB, under GoogleTest, for
// capture_cost.sh: the same output written to /dev/null, uncaptured; and its
// thousand thread starts, for isolation_costs.sh.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr int lines_per_megabyte = 16384;  // of 64 bytes each

const std::string line(63, 'x');

}  // namespace

TEST(Print, Nothing) {}

TEST(Print, PrintfOneMegabyte) {
  for (int i = 0; i < lines_per_megabyte; ++i) std::printf("%s\n", line.c_str());
}

TEST(Print, PrintfFormattedOneMegabyte) {
  for (int i = 0; i < lines_per_megabyte; ++i) std::printf("%05d %.57s\n", i, line.c_str());
}

TEST(Print, CoutOneMegabyte) {
  for (int i = 0; i < lines_per_megabyte; ++i) std::cout << line << '\n';
}

TEST(Threads, StartAndJoin1000) {
  for (int i = 0; i < 1000; ++i) std::thread([] {}).join();
}
