// The printing of capture_bench.cpp and capture_bench_bare.cpp: 1 MB in
// lines of 64 bytes, through printf (formatted) and through std::cout.
#pragma once

#include <cstdio>
#include <iostream>
#include <string>

namespace bench {

inline constexpr int lines_per_megabyte = 16384;

inline const std::string& line() {
  static const std::string text(63, 'x');
  return text;
}

inline void print_with_printf() {
  for (int i = 0; i < lines_per_megabyte; ++i) std::printf("%05d %.57s\n", i, line().c_str());
}

inline void print_with_cout() {
  for (int i = 0; i < lines_per_megabyte; ++i) std::cout << line() << '\n';
}

}  // namespace bench
