#!/usr/bin/env bash
# What a whole run of thermal-capture costs beyond its fixed 3000 ms wait, with
# the simulated SDK answering at once and announcing no frames: wall time over
# 10 runs and peak resident memory, each next to a trivial C program that only
# sleeps 3000 ms, and the binaries' sizes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=10
cd "$root"
bash scripts/install-deps.sh all >/dev/null
for preset in linux windows; do
  cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" >/dev/null
done

tool="$root/build/linux/capture/thermal-capture"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The reference: a trivial C program that only sleeps 3000 ms, as the tool
# sleeps. Virtual machines oversleep by several milliseconds now and then; run
# side by side with the tool, the reference shows how much of a run's time
# beyond 3000 ms is the machine's and how much is the tool's.
cat >"$work/reference.c" <<'C'
#include <time.h>
int main(void) {
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += 3;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, 0) != 0) {
  }
  return 0;
}
C
cc -O2 "$work/reference.c" -o "$work/reference"
export THERMAL_SIM="fps=0"
cd "$work"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ms() { awk '{ printf "%.2f", $1 / 1000 }'; }

# Microseconds beyond 3000 ms, from bash's own clock: starting `date` around
# each run would cost more than what is measured.
now() { echo "${EPOCHREALTIME/./}"; }
beyond() {
  local start end
  start=$(now)
  "$@" >/dev/null
  end=$(now)
  echo "$((end - start - 3000000))"
}
# Interleaved, so that a slow spell of the machine falls on both.
tool_us=()
reference_us=()
for _ in $(seq "$runs"); do
  tool_us+=("$(beyond "$tool")")
  reference_us+=("$(beyond "$work/reference")")
done
# Peak resident KiB, median of 3 runs; a failing exit status is the program's
# own business here.
peak() { for _ in 1 2 3; do { /usr/bin/time -f %M "$@" 2>&1 >/dev/null || true; } | tail -n 1; done | median; }
tool_kib=$(peak "$tool")
reference_kib=$(peak "$work/reference")
# The tool with no SDK to find: its own share, before any library is loaded.
mkdir "$work/alone"
cp "$root/build/linux/tests/thermal-capture-sealed" "$work/alone/"
alone_kib=$(peak "$work/alone/thermal-capture-sealed")

echo "runs:                          $runs (simulator: THERMAL_SIM=\"$THERMAL_SIM\")"
summary() {
  printf 'median %s ms (min %s, max %s)' "$(printf '%s\n' "$@" | median | ms)" \
    "$(printf '%s\n' "$@" | sort -n | head -n 1 | ms)" "$(printf '%s\n' "$@" | sort -n | tail -n 1 | ms)"
}
tool_median=$(printf '%s\n' "${tool_us[@]}" | median)
reference_median=$(printf '%s\n' "${reference_us[@]}" | median)
echo "wall time beyond 3000 ms:      thermal-capture $(summary "${tool_us[@]}")"
echo "                               reference sleep $(summary "${reference_us[@]}")"
echo "                               difference of medians $(echo "$tool_median $reference_median" | awk '{ print $1 - $2 }' | ms) ms"
echo "peak resident memory:          thermal-capture $tool_kib KiB, reference $reference_kib KiB," \
  "difference $((tool_kib - reference_kib)) KiB"
echo "  the tool without an SDK:     $alone_kib KiB (libraries absent, exit 1)," \
  "difference $((alone_kib - reference_kib)) KiB"
echo "size of thermal-capture:       $(stat -c %s "$tool") bytes (Linux, RelWithDebInfo)," \
  "$(stat -c %s "$root/build/windows/capture/thermal-capture.exe") bytes (thermal-capture.exe)"
