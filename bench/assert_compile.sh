#!/usr/bin/env bash
# Compile time of a translation unit holding the public header and one test:
# this tree's headers against those of an earlier commit (default deb1e21,
# the commit before the assertion vocabulary grew) and against the same test
# written with GoogleTest's header. Each file is compiled as the project
# compiles (-std=c++20 -O2 -g), side by side with hyperfine; on a loaded
# machine the user CPU times it prints are the steadier figure.
# Usage: [VESK_BENCH_RUNS=15] bench/assert_compile.sh [earlier commit]
set -euo pipefail
cd "$(dirname "$0")/.."
before="${1:-deb1e21}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/before/vesk"
for header in assert.hpp test.hpp; do
  git show "$before:crates/vesk-runtime/include/vesk/$header" >"$work/before/vesk/$header"
done
cat >"$work/vesk_test.cpp" <<'CPP'
#include <vesk/test.hpp>

VESK_TEST(parser, splits_words) {
  VESK_ASSERT_EQ(1 + 1, 2);
}
CPP
cat >"$work/gtest_test.cpp" <<'CPP'
#include <gtest/gtest.h>

TEST(parser, splits_words) {
  ASSERT_EQ(1 + 1, 2);
}
CPP
# The same test with a check: the form a ported suite mostly uses.
sed 's/VESK_ASSERT_EQ/VESK_CHECK_EQ/' "$work/vesk_test.cpp" >"$work/vesk_check.cpp"

compile="g++ -std=c++20 -O2 -g -c"
hyperfine -N --warmup 1 --runs "${VESK_BENCH_RUNS:-15}" --export-json "$work/times.json" \
  -n "header at $before" "$compile -I$work/before $work/vesk_test.cpp -o $work/a.o" \
  -n "header now" "$compile -Icrates/vesk-runtime/include $work/vesk_test.cpp -o $work/b.o" \
  -n "header now, a check" "$compile -Icrates/vesk-runtime/include $work/vesk_check.cpp -o $work/c.o" \
  -n "GoogleTest" "$compile $work/gtest_test.cpp -o $work/d.o"
python3 - "$work/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
user = {r["command"]: r["user"] for r in results}  # mean user CPU time
wall = {r["command"]: r["median"] for r in results}
base = next(name for name in user if name.startswith("header at"))
for name in user:
    print(f"{name}: median wall {wall[name]:.3f} s, mean user {user[name]:.3f} s "
          f"({user[name] / user[base]:.2f}x the earlier header, "
          f"{user[name] / user['GoogleTest']:.2f}x GoogleTest, user time)")
PY
