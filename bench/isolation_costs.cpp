// Tests that print a lot or start many threads, for isolation_costs.sh: what
// capture costs against printing with capture off, and what a thread started
// inside a test costs against the same start outside the runner
// (thread_starts_bare.cpp).
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vesk/test.hpp>

namespace {

constexpr int lines_per_megabyte = 16384;  // of 64 bytes each

const std::string line(63, 'x');

}  // namespace

// What a run costs whatever its test does.
VESK_TEST(print, nothing) {}

VESK_TEST(print, printf_one_megabyte) {
  for (int i = 0; i < lines_per_megabyte; ++i) std::printf("%s\n", line.c_str());
}

VESK_TEST(print, printf_formatted_one_megabyte) {
  for (int i = 0; i < lines_per_megabyte; ++i) std::printf("%05d %.57s\n", i, line.c_str());
}

VESK_TEST(print, cout_one_megabyte) {
  for (int i = 0; i < lines_per_megabyte; ++i) std::cout << line << '\n';
}

VESK_TEST(threads, start_and_join_1000) {
  for (int i = 0; i < 1000; ++i) std::thread([] {}).join();
}
