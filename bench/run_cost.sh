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

tool="$root/build/linux/bin/thermal-capture"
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

# Median, minimum and maximum of the numbers on standard input, in one pass.
stats() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }'; }
median() { stats | cut -d ' ' -f 1; }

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
read -r tool_median tool_min tool_max < <(printf '%s\n' "${tool_us[@]}" | stats)
read -r reference_median reference_min reference_max < <(printf '%s\n' "${reference_us[@]}" | stats)
ms() { awk -v us="$1" 'BEGIN { printf "%.2f", us / 1000 }'; }
echo "wall time beyond 3000 ms:      thermal-capture median $(ms "$tool_median") ms" \
  "(min $(ms "$tool_min"), max $(ms "$tool_max"))"
echo "                               reference sleep median $(ms "$reference_median") ms" \
  "(min $(ms "$reference_min"), max $(ms "$reference_max"))"
echo "                               difference of medians $(ms "$(awk -v a="$tool_median" -v b="$reference_median" 'BEGIN { print a - b }')") ms"
echo "peak resident memory:          thermal-capture $tool_kib KiB, reference $reference_kib KiB," \
  "difference $((tool_kib - reference_kib)) KiB"
echo "  the tool without an SDK:     $alone_kib KiB (libraries absent, exit 1)," \
  "difference $((alone_kib - reference_kib)) KiB"
echo "size of thermal-capture:       $(stat -c %s "$tool") bytes (Linux, RelWithDebInfo)," \
  "$(stat -c %s "$root/build/windows/bin/thermal-capture.exe") bytes (thermal-capture.exe)"
