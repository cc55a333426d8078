#!/usr/bin/env bash
# A test with 10,000 failing VESK_CHECKs, each with a context line: the whole
# run (test, report of every failure, summary) must take under 0.5 s, with
# memory bounded by the size of the reports. Prints the run's time, its peak
# memory and the size of its output, then 100,000 failures for the trend.
# Usage: bench/many_failures.sh [build dir, default build/default]
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/default}/bin/many_failures"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

for count in 10000 100000; do
  echo "== $count failing checks"
  VESK_BENCH_FAILURES=$count hyperfine -N --warmup 1 --runs 10 -i --output="$out" "$bin"
  VESK_BENCH_FAILURES=$count /usr/bin/time -f "peak memory: %M KiB" "$bin" >"$out" 2>"$out.time" || true
  cat "$out.time"
  echo "report size: $(wc -c <"$out") bytes"
  rm -f "$out.time"
done
