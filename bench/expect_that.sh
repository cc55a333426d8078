#!/usr/bin/env bash
# A passing EXPECT_THAT costs the same inside a test of the runner (linked
# with vesk::gtest_interop) as inside a GoogleTest test: the same one test of
# 1,000,000 passing matches, each program run whole, side by side. Prints
# hyperfine's comparison; the per-match cost is the run's time divided by the
# count. Usage: bench/expect_that.sh [build dir, default build/default] [count]
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/default}/bin"
export VESK_BENCH_MATCHES="${2:-1000000}"

hyperfine -N --warmup 3 --runs 20 \
  "$bin/expect_that_gtest" "$bin/expect_that_vesk --test-threads=1" "$bin/expect_that_vesk"
