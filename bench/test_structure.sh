#!/usr/bin/env bash
# What the test structures cost at scale, side by side with plain VESK_TESTs.
# Generates a project of three programs, built against this tree through
# add_subdirectory:
#   plain       10,000 VESK_TEST tests (many::t00000, ...)
#   values      one VESK_TEST_P over 10,000 values (many::t::0, ...)
#   fixtures    10,000 VESK_TEST_F tests of an empty fixture (Empty::t00000, ...)
# and measures:
#   - listing (--list) and discovery (the listing turned into a CTest file)
#     of values against plain;
#   - the per-test cost at one thread of fixtures against plain.
# Usage: bench/test_structure.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
count=10000
files=10
# VESK_BENCH_WORK keeps the generated project and its build for another run.
if [ -n "${VESK_BENCH_WORK:-}" ]; then
  work="$VESK_BENCH_WORK"
  mkdir -p "$work"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi

# Written beside the project and copied over only where changed, so a kept
# build is not rebuilt.
mkdir -p "$work/src" "$work/new"
for file in $(seq 0 $((files - 1))); do
  first=$((file * count / files))
  last=$(((file + 1) * count / files - 1))
  {
    echo "#include <vesk/test.hpp>"
    for i in $(seq $first $last); do printf 'VESK_TEST(many, t%05d) {}\n' "$i"; done
  } >"$work/new/plain_$file.cpp"
  {
    echo "#include <vesk/test.hpp>"
    echo "struct Empty {};"
    for i in $(seq $first $last); do printf 'VESK_TEST_F(Empty, t%05d) {}\n' "$i"; done
  } >"$work/new/fixtures_$file.cpp"
done
cat >"$work/new/values.cpp" <<CPP
#include <vector>
#include <vesk/test.hpp>

static std::vector<int> values() {
  std::vector<int> all;
  for (int i = 0; i < $count; ++i) all.push_back(i);
  return all;
}

VESK_TEST_P(many, t, values()) {}
CPP
cat >"$work/new/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(structure_many LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_BUILD_TYPE RelWithDebInfo)
add_subdirectory("$root" vesk)
enable_testing()
file(GLOB plain_sources plain_*.cpp)
file(GLOB fixture_sources fixtures_*.cpp)
add_executable(plain \${plain_sources})
add_executable(values values.cpp)
add_executable(fixtures \${fixture_sources})
foreach(program plain values fixtures)
  target_link_libraries(\${program} PRIVATE vesk::test_main)
  vesk_discover_tests(\${program} DISCOVERY_TIMEOUT 60)
endforeach()
CMAKE
for new in "$work"/new/*; do
  cmp -s "$new" "$work/src/$(basename "$new")" || cp "$new" "$work/src/"
done

echo "== build (through add_subdirectory)"
cmake -S "$work/src" -B "$work/build" -G Ninja >/dev/null
time cmake --build "$work/build" >/dev/null
b="$work/build"

echo "== listing: $count tests from one VESK_TEST_P against $count VESK_TESTs"
hyperfine -N --warmup 3 --runs 30 --output=null "$b/values --list" "$b/plain --list"

echo "== discovery (listing to CTest file), the same two"
discover() {
  echo "cmake -DVESK_DISCOVER_EXECUTABLE=$b/$1 -DVESK_DISCOVER_SETTINGS=$b/$1_vesk_1_settings.cmake -P $root/cmake/VeskDiscoverTestsScript.cmake"
}
hyperfine -N --warmup 1 --runs 10 "$(discover values)" "$(discover plain)"
echo "ctest -N: $(ctest --test-dir "$b" -N | tail -1)"

echo "== $count tests at one thread: empty fixtures against plain tests"
hyperfine -N --warmup 2 --runs 20 --output=null \
  "$b/fixtures --test-threads=1" "$b/plain --test-threads=1"

echo "== the same, interleaved, median wall and CPU time (steadier on a loaded machine)"
bench/interleaved_medians.sh 15 --test-threads=1 "$b/fixtures" "$b/plain"
