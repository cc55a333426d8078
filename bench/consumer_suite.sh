#!/usr/bin/env bash
# Whole runs of programs built as a consumer builds them, against shared
# libraries (bench/consumer_suite): the same 60 small real tests under
# GoogleTest and under the runner, and vesk-runner-many static against its
# dynamic twin. hyperfine runs the programs side by side, in rounds that take
# turns (steadier on a shared machine); each line is the median over every
# run of every round, and its ratio to the first line of the group.
# Usage: bench/consumer_suite.sh [build dir of the static programs, default
#        build/default] [rounds, default 4]
# VESK_BENCH_WORK names the consumer project's build directory (default
# build/consumer-suite), kept for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
static_bin="${1:-build/default}/bin"
rounds="${2:-4}"
work="${VESK_BENCH_WORK:-build/consumer-suite}"
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

cmake -S bench/consumer_suite -B "$work" -G Ninja >/dev/null
cmake --build "$work" >/dev/null

# side_by_side NAME RUNS COMMAND...: RUNS runs of each command per round.
side_by_side() {
  local name="$1" runs="$2"
  shift 2
  for round in $(seq 1 "$rounds"); do
    hyperfine -N --warmup 3 --runs "$runs" --export-json "$results/$name.$round.json" "$@" \
      >/dev/null
  done
  python3 - "$results" "$name" <<'PY'
import glob, json, statistics, sys
runs = {}
for path in sorted(glob.glob(f"{sys.argv[1]}/{sys.argv[2]}.*.json")):
    for result in json.load(open(path))["results"]:
        runs.setdefault(result["command"], []).extend(result["times"])
first = None
for command, times in runs.items():
    median = statistics.median(times)
    first = first or median
    print(f"  {median * 1000:9.2f} ms median of {len(times)} (min {min(times) * 1000:.2f} ms)"
          f"  {median / first:5.2f}x  {command}")
PY
}

echo "== the same 60 tests under GoogleTest and the runner (default thread count, then one)"
side_by_side suite 10 "$work/suite-gtest" "$work/suite-vesk" "$work/suite-vesk --test-threads=1"

echo "== vesk-runner-many, 10,000 tests: static and dynamic, one and two threads"
export VESK_MANY_TESTS=10000
side_by_side many 3 \
  "$static_bin/vesk-runner-many --test-threads=1" "$work/vesk-runner-many-dynamic --test-threads=1" \
  "$static_bin/vesk-runner-many --test-threads=2" "$work/vesk-runner-many-dynamic --test-threads=2"
