#!/usr/bin/env bash
# System calls of vesk-runner-many per test at one thread, one line per call
# (perf's syscall tracepoints where the kernel lets this user read them, else
# strace, whose slowness changes how often the hand-offs have to sleep), and
# the writes of a listing of 10,000 tests in each listing format.
# Usage: bench/syscalls_per_test.sh [build dir, default build/default] [tests, default 10000]
set -euo pipefail
cd "$(dirname "$0")/.."
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
bin="${1:-build/default}/bin"
count="${2:-10000}"
calls="clone3 exit rseq set_robust_list rt_sigprocmask madvise mmap munmap mprotect sigaltstack prctl futex write"
per_test() {
  awk -v n="$count" '{ printf "  %-16s %9d  %6.3f per test\n", $1, $2, $2 / n }'
}

echo "== $count tests at one thread, pretty format"
export VESK_MANY_TESTS="$count"
events=""
for call in $calls; do events="$events -e syscalls:sys_enter_$call"; done
if perf stat -x, $events -e raw_syscalls:sys_enter -o /dev/null true 2>/dev/null; then
  perf stat -x, $events -e raw_syscalls:sys_enter \
    "$bin/vesk-runner-many" --test-threads=1 2>&1 >/dev/null |
    awk -F, '{ sub(/^(syscalls:sys_enter_|raw_syscalls:sys_enter)/, "", $3); print ($3 == "" ? "all" : $3), $1 }' |
    per_test
  # The futex calls by kind: the hand-offs' wake-ups and sleeps (private
  # words), and waits for a thread's end in pthread_join.
  for kind in "wake 129" "sleep 137" "join 265"; do
    set -- $kind
    perf stat -x, -e syscalls:sys_enter_futex --filter "op == $2" \
      "$bin/vesk-runner-many" --test-threads=1 2>&1 >/dev/null |
      awk -F, -v kind="futex $1" '{ print kind, $1 }' | tr ' ' '_' | sed 's/_\([0-9]*\)$/ \1/' |
      per_test
  done
else
  strace -f -c -o "$log" "$bin/vesk-runner-many" --test-threads=1 >/dev/null
  awk '$NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ { print $NF, $4 }' "$log" | per_test
fi

echo "== writes of a listing of $count tests"
for format in pretty terse json; do
  VESK_TEST_EXPERIMENTAL=1 strace -f -e trace=write -o "$log" \
    "$bin/vesk-runner-many" --list -Zunstable-options --format="$format" >/dev/null
  echo "  $format: $(grep -c 'write(1,' "$log") writes to standard output"
done
