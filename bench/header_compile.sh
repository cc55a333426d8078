#!/usr/bin/env bash
# What a test file costs to compile, g++ -std=c++20 -O0 -c, against the same
# file written for doctest (the doctest-dev header; the file holds tests only,
# as a team's test files do, and doctest's own main is compiled elsewhere):
#   one test    the header and one test with one check;
#   200 tests   200 tests of 5 checks each.
# With an earlier commit, its headers are measured beside this tree's. The
# compilers take turns (bench/interleaved_cpu.py), pinned to VESK_BENCH_CPUS;
# the ratios are of median CPU times.
# Usage: [VESK_BENCH_ROUNDS=15] [VESK_BENCH_CPUS=3-5] bench/header_compile.sh [earlier commit]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
rounds="${VESK_BENCH_ROUNDS:-15}"
cpus="${VESK_BENCH_CPUS:-3-5}"
doctest_header=/usr/include/doctest/doctest.h
[ -f "$doctest_header" ] || {
  echo "needs doctest's header ($doctest_header, Debian package doctest-dev)" >&2
  exit 1
}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

includes=(now "$root/crates/vesk-runtime/include")
if [ -n "${1:-}" ]; then
  mkdir -p "$work/before"
  git archive "$1" crates/vesk-runtime/include | tar -x -C "$work/before"
  includes+=("$1" "$work/before/crates/vesk-runtime/include")
fi

cat >"$work/one_vesk.cpp" <<'CPP'
#include <vesk/test.hpp>

VESK_TEST(parser, splits_words) {
  VESK_CHECK_EQ(1 + 1, 2);
}
CPP
cat >"$work/one_doctest.cpp" <<'CPP'
#include <doctest/doctest.h>

TEST_CASE("parser splits_words") {
  CHECK_EQ(1 + 1, 2);
}
CPP
{
  echo "#include <vesk/test.hpp>"
  for i in $(seq 0 199); do
    cat <<CPP

VESK_TEST(many, t$i) {
  const int value = $i;
  VESK_CHECK_EQ(value + 1, $((i + 1)));
  VESK_CHECK(value < $((i + 2)));
  VESK_CHECK_NE(value, -1);
  VESK_CHECK_LE(value, $i);
  VESK_CHECK_GT(value + 2, value);
}
CPP
  done
} >"$work/many_vesk.cpp"
sed -e 's|<vesk/test.hpp>|<doctest/doctest.h>|' -e 's|VESK_TEST(many, t\([0-9]*\))|TEST_CASE("many t\1")|' \
  -e 's|VESK_CHECK|CHECK|' "$work/many_vesk.cpp" >"$work/many_doctest.cpp"

compile="taskset -c $cpus g++ -std=c++20 -O0 -c"
for file in one many; do
  commands=("$compile $work/${file}_doctest.cpp -o $work/doctest.o")
  names=(doctest)
  for ((i = 0; i < ${#includes[@]}; i += 2)); do
    commands+=("$compile -I${includes[i + 1]} $work/${file}_vesk.cpp -o $work/vesk_$i.o")
    names+=("vesk ${includes[i]}")
  done
  echo "== $file: $rounds rounds, g++ -O0 -c, pinned to cores $cpus"
  python3 bench/interleaved_cpu.py "$rounds" "${commands[@]}" |
    python3 -c '
import sys
names = sys.argv[1:]
cpu = [float(line.split()[3]) for line in sys.stdin]
for name, ms in zip(names, cpu):
    print(f"{name:>20}: median cpu {ms:8.1f} ms  {ms / cpu[0]:5.2f}x doctest")
' "${names[@]}"
done
