#!/usr/bin/env bash
# What a whole run of thermal-capture costs beyond its fixed 3000 ms wait, with
# the simulated SDK answering at once and announcing no frames: wall time over
# 10 runs, peak resident memory next to a trivial C program's, binary sizes.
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
printf 'int main(void) { return 0; }\n' >"$work/trivial.c"
cc -O2 "$work/trivial.c" -o "$work/trivial"
export THERMAL_SIM="fps=0"
cd "$work"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Microseconds from bash's own clock: starting `date` around each run would
# cost more than what is measured.
now() { echo "${EPOCHREALTIME/./}"; }
extra=()
for _ in $(seq "$runs"); do
  start=$(now)
  "$tool" >/dev/null
  end=$(now)
  extra+=("$((end - start - 3000000))")
done
trivial_us=()
for _ in $(seq "$runs"); do
  start=$(now)
  "$work/trivial"
  end=$(now)
  trivial_us+=("$((end - start))")
done
# Peak resident KiB, median of 3 runs; a failing exit status is the program's
# own business here.
peak() { for _ in 1 2 3; do { /usr/bin/time -f %M "$@" 2>&1 >/dev/null || true; } | tail -n 1; done | median; }
tool_kib=$(peak "$tool")
trivial_kib=$(peak "$work/trivial")
# The tool with no SDK to find: its own share, before any library is loaded.
mkdir "$work/alone"
cp "$root/build/linux/tests/thermal-capture-sealed" "$work/alone/"
alone_kib=$(peak "$work/alone/thermal-capture-sealed")

echo "runs:                          $runs (simulator: THERMAL_SIM=\"$THERMAL_SIM\")"
echo "wall time beyond 3000 ms:      median $(printf '%s\n' "${extra[@]}" | median | awk '{ printf "%.2f", $1 / 1000 }') ms" \
  "(min $(printf '%s\n' "${extra[@]}" | sort -n | head -n 1 | awk '{ printf "%.2f", $1 / 1000 }')," \
  "max $(printf '%s\n' "${extra[@]}" | sort -n | tail -n 1 | awk '{ printf "%.2f", $1 / 1000 }'))"
echo "a trivial C program's run:     median $(printf '%s\n' "${trivial_us[@]}" | median | awk '{ printf "%.2f", $1 / 1000 }') ms"
echo "peak resident memory:          thermal-capture $tool_kib KiB, trivial C program $trivial_kib KiB," \
  "difference $((tool_kib - trivial_kib)) KiB"
echo "  the tool without an SDK:     $alone_kib KiB (libraries absent, exit 1)," \
  "difference $((alone_kib - trivial_kib)) KiB"
echo "size of thermal-capture:       $(stat -c %s "$tool") bytes (Linux, RelWithDebInfo)," \
  "$(stat -c %s "$root/build/windows/capture/thermal-capture.exe") bytes (thermal-capture.exe)"
