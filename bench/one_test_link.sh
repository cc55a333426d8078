#!/usr/bin/env bash
# The link of a one-test program against the installed package, beside the
# same test under GoogleTest (libgtest-dev): the package is installed from a
# build directory into a temporary prefix, a small project of one test file
# per framework is configured in the build type given (RelWithDebInfo by
# default) and built, then only the link is timed (hyperfine, a Debian
# package), and the programs' sizes are printed, unstripped.
# Usage: bench/one_test_link.sh [build directory, default build/default] [build type]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
type="${2:-RelWithDebInfo}"
command -v hyperfine >/dev/null || { echo "one_test_link: needs hyperfine" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(one_test LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(vesk CONFIG REQUIRED)
find_package(GTest REQUIRED)
add_executable(one_test_vesk one_test_vesk.cpp)
target_link_libraries(one_test_vesk PRIVATE vesk::test_main)
add_executable(one_test_gtest one_test_gtest.cpp)
target_link_libraries(one_test_gtest PRIVATE GTest::gtest_main)
CMAKE
cat >"$work/project/one_test_vesk.cpp" <<'CPP'
#include <string>
#include <vesk/test.hpp>

VESK_TEST(parser, splits_words) {
  VESK_CHECK_EQ(std::string("a b").find(' '), 1u);
}
CPP
cat >"$work/project/one_test_gtest.cpp" <<'CPP'
#include <gtest/gtest.h>

#include <string>

TEST(parser, splits_words) {
  EXPECT_EQ(std::string("a b").find(' '), 1u);
}
CPP
cmake -S "$work/project" -B "$work/out" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/out" >/dev/null
hyperfine -N --warmup 2 --runs 15 \
  --prepare "rm -f $work/out/one_test_vesk $work/out/one_test_gtest" \
  "ninja -C $work/out one_test_vesk" "ninja -C $work/out one_test_gtest"
cmake --build "$work/out" >/dev/null
for program in one_test_vesk one_test_gtest; do
  echo "$program: $(stat -c %s "$work/out/$program") bytes"
done
