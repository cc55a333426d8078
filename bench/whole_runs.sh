#!/usr/bin/env bash
# Times whole runs of the built programs side by side (hyperfine) and reports
# the peak memory of the scale run. Usage: bench/whole_runs.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/default}/bin"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

echo "== a whole run of the program against /bin/true (output to a file)"
hyperfine -N --warmup 20 --runs 300 --output="$out" "$bin/vesk-gemm-e2e" /bin/true

echo "== 10,000 tests, one thread and two threads (output to a file)"
VESK_MANY_TESTS=10000 hyperfine -N --warmup 2 --runs 15 --output="$out" \
  "$bin/vesk-runner-many --test-threads=1" "$bin/vesk-runner-many --test-threads=2"

echo "== 10,000 tests in each report format, two threads"
VESK_MANY_TESTS=10000 VESK_TEST_EXPERIMENTAL=1 hyperfine -N --warmup 2 --runs 15 --output="$out" \
  "$bin/vesk-runner-many --test-threads=2" \
  "$bin/vesk-runner-many --test-threads=2 -Zunstable-options --format=json" \
  "$bin/vesk-runner-many --test-threads=2 -Zunstable-options --format=junit"

echo "== the floor: start, name and join one 2 MiB thread, a result through a queue; and a"
echo "   parked thread handed its test while the next one is started"
"$bin/thread_floor_bench" --benchmark_min_time=1

echo "== peak memory of the scale run (KiB)"
python3 - "$bin" <<'PY'
import os, resource, subprocess, sys
bin_dir = sys.argv[1]
for threads in ("1", "2"):
    env = dict(os.environ, VESK_MANY_TESTS="10000")
    with open(os.devnull, "wb") as sink:
        subprocess.run([f"{bin_dir}/vesk-runner-many", f"--test-threads={threads}"], stdout=sink, env=env, check=True)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print(f"peak resident set of the largest run: {peak} KiB")
PY
