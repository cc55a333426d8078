#!/usr/bin/env bash
# What isolation costs, timed as whole runs with hyperfine (a Debian package):
# 1 MB printed per test under capture against the same with capture off into
# /dev/null, and 1000 std::thread starts inside a test against the same
# outside the runner and inside a GoogleTest test.
# Usage: bench/isolation_costs.sh [build directory, default build/default]
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/default}/bin"
command -v hyperfine >/dev/null || { echo "isolation_costs: needs hyperfine" >&2; exit 1; }

for test in print::printf_one_megabyte print::cout_one_megabyte; do
  hyperfine -N -w 3 -r 30 --output=null \
    "$bin/isolation_costs --test-threads=1 --exact $test" \
    "$bin/isolation_costs --test-threads=1 --nocapture --exact $test"
done
hyperfine -N -w 3 -r 30 --output=null \
  "$bin/isolation_costs --test-threads=1 --exact threads::start_and_join_1000" \
  "$bin/thread_starts_bare" \
  "$bin/capture_cost_gtest --gtest_filter=Threads.StartAndJoin1000"
