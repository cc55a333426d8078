#!/usr/bin/env bash
# Runs the programs in turn, each with the same arguments, RUNS times over,
# and prints each one's median wall and CPU time: interleaving keeps a loaded
# machine's swings from landing on one program only.
# Usage: bench/interleaved_medians.sh RUNS ARGUMENTS PROGRAM...
#   (ARGUMENTS is one word list, such as "--test-threads=1")
set -euo pipefail
runs="$1"
arguments="$2"
shift 2
times="$(mktemp)"
trap 'rm -f "$times"' EXIT
for _ in $(seq 1 "$runs"); do
  for program in "$@"; do
    # shellcheck disable=SC2086 # the arguments are split on purpose
    /usr/bin/time -f "$(basename "$program") %e %U %S" -a -o "$times" "$program" $arguments \
      >/dev/null
  done
done
python3 - "$times" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    name, wall, user, system = line.split()
    runs.setdefault(name, []).append((float(wall), float(user) + float(system)))
for name, times in runs.items():
    print(f"{name}: median wall {statistics.median(t[0] for t in times):.3f} s, "
          f"median CPU {statistics.median(t[1] for t in times):.3f} s ({len(times)} runs)")
PY
