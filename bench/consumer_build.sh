#!/usr/bin/env bash
# A consumer's first configure and build of the runner through add_subdirectory,
# from a clean build directory: its duration, what was compiled (only the
# runner's and the runtime's sources besides the consumer's own), and proof
# that no test or benchmark library was looked for.
# Usage: bench/consumer_build.sh
set -euo pipefail
cd "$(dirname "$0")/.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

start=$(date +%s.%N)
cmake -S examples/consumer -B "$work/build" -G Ninja -DVESK_CONSUMER_SOURCE=subdirectory \
  -DVESK_SOURCE_DIR="$PWD" >/dev/null
configured=$(date +%s.%N)
cmake --build "$work/build" >/dev/null
built=$(date +%s.%N)
echo "configure: $(echo "$configured - $start" | bc) s, build: $(echo "$built - $configured" | bc) s"

echo "compiled sources by directory:"
ninja -C "$work/build" -t commands | grep -o ' -c [^ ]*' | sed "s| -c $PWD/||; s|/[^/]*$||" |
  sort | uniq -c
if grep -E '^(GTest_DIR|benchmark_DIR)' "$work/build/CMakeCache.txt"; then
  echo "GoogleTest or Google Benchmark was looked for" >&2
  exit 1
fi
echo "no GoogleTest or Google Benchmark looked for"
