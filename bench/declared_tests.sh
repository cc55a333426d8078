#!/usr/bin/env bash
# Scale of tests declared with the macros. Generates a project of 10,000
# VESK_TEST tests named like vesk-runner-many's (many::t00000, ...), built
# against this tree through add_subdirectory, then measures:
#   - discovery: the listing turned into a CTest file (must stay under 2 s),
#     and `ctest -N` listing every test;
#   - per-test cost at one thread, side by side with vesk-runner-many, the
#     same tests from a table (the macros should add nothing measurable).
# Usage: bench/declared_tests.sh [build dir of vesk-runner-many, default build/default]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
bin="${1:-build/default}/bin"
count=10000
# VESK_BENCH_WORK keeps the generated project and its build for another run.
if [ -n "${VESK_BENCH_WORK:-}" ]; then
  work="$VESK_BENCH_WORK"
  mkdir -p "$work"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi

mkdir -p "$work/src"
for file in $(seq 0 9); do
  {
    echo "#include <vesk/test.hpp>"
    for i in $(seq $((file * count / 10)) $(((file + 1) * count / 10 - 1))); do
      printf 'VESK_TEST(many, t%05d) {}\n' "$i"
    done
  } >"$work/src/tests_$file.cpp"
done
cat >"$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(declared_many LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_BUILD_TYPE RelWithDebInfo)
add_subdirectory("$root" vesk)
enable_testing()
file(GLOB sources tests_*.cpp)
add_executable(declared-many \${sources})
target_link_libraries(declared-many PRIVATE vesk::test_main)
# Linked as vesk-runner-many is, for a fair comparison.
target_link_options(declared-many PRIVATE -static-pie)
vesk_discover_tests(declared-many DISCOVERY_TIMEOUT 60)
CMAKE

echo "== build of $count declared tests (through add_subdirectory)"
cmake -S "$work/src" -B "$work/build" -G Ninja >/dev/null
time cmake --build "$work/build" >/dev/null

echo "== discovery of $count tests (listing to CTest file)"
hyperfine -N --warmup 1 --runs 10 \
  "cmake -DVESK_DISCOVER_EXECUTABLE=$work/build/declared-many -DVESK_DISCOVER_SETTINGS=$work/build/declared-many_vesk_1_settings.cmake -P $root/cmake/VeskDiscoverTestsScript.cmake"
echo "ctest -N: $(ctest --test-dir "$work/build" -N | tail -1)"

echo "== $count tests at one thread: table (vesk-runner-many) against macros (declared-many)"
VESK_MANY_TESTS=$count hyperfine -N --warmup 2 --runs 20 --output=null \
  "$bin/vesk-runner-many --test-threads=1" "$work/build/declared-many --test-threads=1"

echo "== the same, interleaved, median wall and CPU time (steadier on a loaded machine)"
VESK_MANY_TESTS=$count bench/interleaved_medians.sh 15 --test-threads=1 \
  "$bin/vesk-runner-many" "$work/build/declared-many"
