#!/usr/bin/env bash
# Times what CI runs add, side by side (hyperfine): 10,000 tests split in
# four shards run one after another against one unsharded run, and a pretty
# run with a report file beside it against a pretty-only run.
# Usage: bench/ci_runs.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$(cd "${1:-build/default}/bin" && pwd)"
out="$(mktemp)"
reports="$(mktemp -d)"
trap 'rm -rf "$out" "$reports"' EXIT
export VESK_MANY_TESTS=10000

shards=""
for index in 0 1 2 3; do
  shards+="TEST_TOTAL_SHARDS=4 TEST_SHARD_INDEX=$index $bin/vesk-runner-many; "
done

echo "== 10,000 tests: four shards one after another, against one unsharded run"
hyperfine -N --warmup 2 --runs 20 --output="$out" \
  "sh -c '$bin/vesk-runner-many'" "sh -c '$shards'"

echo "== 10,000 tests, pretty: alone, with a junit file, with a json file"
hyperfine -N --warmup 2 --runs 20 --output="$out" \
  "env $bin/vesk-runner-many" \
  "env VESK_TEST_REPORT=junit:$reports/r.xml $bin/vesk-runner-many" \
  "env VESK_TEST_REPORT=json:$reports/r.json $bin/vesk-runner-many"

echo "== the floor, and the floor with the crash watch"
"$bin/thread_floor_bench" --benchmark_min_time=1 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true
