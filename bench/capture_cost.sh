#!/usr/bin/env bash
# What capture costs against GoogleTest, timed as whole runs with hyperfine (a
# Debian package): each test of isolation_costs.cpp that prints 1 MB, captured
# per thread (the default) and at the descriptors (one thread), against the
# same test under GoogleTest with standard output on /dev/null. Each figure is
# the median run less the median run of the program's empty test (what a run
# costs whatever its test does), in milliseconds of wall-clock, and the same
# for the mean CPU time (user and system), with its ratio to GoogleTest's.
# Usage: bench/capture_cost.sh [build directory, default build/default]
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/default}/bin"
command -v hyperfine >/dev/null || { echo "capture_cost: needs hyperfine" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

runs=(
  "gtest:$bin/capture_cost_gtest --gtest_filter=Print."
  "threads:$bin/isolation_costs --exact print::"
  "descriptors:$bin/isolation_costs --test-threads=1 --exact print::"
)
for pair in nothing:Nothing printf_one_megabyte:PrintfOneMegabyte \
            printf_formatted_one_megabyte:PrintfFormattedOneMegabyte \
            cout_one_megabyte:CoutOneMegabyte; do
  commands=()
  for run in "${runs[@]}"; do
    command="${run#*:}"
    if [[ "${run%%:*}" == gtest ]]; then commands+=("$command${pair#*:}");
    else commands+=("$command${pair%%:*}"); fi
  done
  hyperfine -N -w 5 -r 60 --output=null --export-json "$scratch/${pair%%:*}.json" \
    "${commands[@]}" >/dev/null 2>&1
done
python3 - "$scratch" <<'PYTHON'
import json, statistics, sys
directory = sys.argv[1]
def medians(name):
    results = json.load(open(f"{directory}/{name}.json"))["results"]
    return [(statistics.median(r["times"]) * 1e3, (r["user"] + r["system"]) * 1e3)
            for r in results]
empty = medians("nothing")
labels = ["GoogleTest, /dev/null", "captured per thread", "captured at the descriptors"]
for test in ["printf_one_megabyte", "printf_formatted_one_megabyte", "cout_one_megabyte"]:
    print(test)
    figures = [(w - ew, c - ec) for (w, c), (ew, ec) in zip(medians(test), empty)]
    base_wall, base_cpu = figures[0]
    for label, (wall, cpu) in zip(labels, figures):
        print(f"  {label:30} wall {wall:6.2f} ms ({wall / base_wall:4.2f}x)"
              f"  cpu {cpu:6.2f} ms ({cpu / base_cpu:4.2f}x)")
PYTHON
