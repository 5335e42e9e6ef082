#!/usr/bin/env bash
# What thermal-record costs, against the simulated camera:
# - frames skipped while the camera streams 1000 frames a second for 10 s;
# - CPU time per recorded frame next to bare_record, a loop doing only the
#   same data call and write for each new frame, in the same run of this
#   script, at the same rate;
# - peak resident memory for 100 and for 10,000 frames.
source "$(dirname "$0")/prepare.sh"
recorder="$build/bin/thermal-record"
bare="$build/bench/bare_record"

# Process CPU seconds (user + system) and peak resident KiB of a command.
measure() { /usr/bin/time -f '%U %S %M' -o usage.txt "$@" >out.txt 2>err.txt || true; }
cpu() { awk '{ print $1 + $2 }' usage.txt; }
peak() { awk '{ print $3 }' usage.txt; }
field() { awk -v name="$1" '$1 == name { print $2 }' out.txt; }

# The machine's own share of skipped frames: how often a thread that sleeps
# to a 1 ms deadline, as the simulator's clock and the recorder's reader do,
# wakes more than a frame late in 10 s. Each such wake costs a frame at 1000
# frames a second, whatever the program.
cat >late.c <<'C'
#include <stdio.h>
#include <time.h>
int main(void) {
  struct timespec due, now;
  int late = 0;
  clock_gettime(CLOCK_MONOTONIC, &due);
  for (int i = 0; i < 10000; ++i) {
    due.tv_nsec += 1000000;
    if (due.tv_nsec >= 1000000000) { due.tv_nsec -= 1000000000; ++due.tv_sec; }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, 0);
    clock_gettime(CLOCK_MONOTONIC, &now);
    late += (now.tv_sec - due.tv_sec) * 1e9 + (now.tv_nsec - due.tv_nsec) > 1e6;
  }
  printf("%d\n", late);
  return 0;
}
C
cc -O2 late.c -o late

export THERMAL_SIM="fps=1000"
measure "$recorder" rec.npy --seconds 10 --force
frames=$(field frames)
echo "1000 frames/s for 10 s: recorded $frames, skipped $(field skipped), empty $(field empty), repeated $(field repeated)"
grep '^interval' out.txt
echo "a thread sleeping to 1 ms deadlines for 10 s woke more than 1 ms late $(./late) times"
recorder_us=$(awk -v c="$(cpu)" -v f="$frames" 'BEGIN { printf "%.1f", c / f * 1e6 }')

measure "$bare" "$frames" bare.bin
bare_us=$(awk -v c="$(cpu)" -v f="$frames" 'BEGIN { printf "%.1f", c / f * 1e6 }')
echo "CPU per frame: thermal-record ${recorder_us} us, bare loop ${bare_us} us" \
  "(ratio $(awk -v r="$recorder_us" -v b="$bare_us" 'BEGIN { printf "%.2f", r / b }'))"

export THERMAL_SIM="fps=2000"
measure "$recorder" small.npy --frames 100 --force
small=$(peak)
measure "$recorder" large.npy --frames 10000 --force
large=$(peak)
echo "peak resident memory: 100 frames ${small} KiB, 10000 frames ${large} KiB" \
  "(difference $((large - small)) KiB)"
