#!/usr/bin/env bash
# 10,000 empty tests under GoogleTest and under the runner at one, two and
# three threads, in interleaved rounds on three cores (median wall and CPU).
# Usage: bench/short_tests.sh [build dir] [rounds] [cores]
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/default}/bin"
rounds="${2:-15}"
cores="${3:-6-8}"
n=VESK_MANY_TESTS=10000
taskset -c "$cores" python3 bench/interleaved_cpu.py "$rounds" \
  "$n $bin/empty_tests_gtest" \
  "$n $bin/vesk-runner-many --test-threads=1" \
  "$n $bin/vesk-runner-many --test-threads=2" \
  "$n $bin/vesk-runner-many --test-threads=3"
