#!/usr/bin/env bash
# What thermal-frame costs on a recording: the analysis of a 10,000-frame
# recording (768 MB) next to `cat FILE > /dev/null`, both on a warm cache and
# interleaved in one run of this script, and peak resident memory for that
# recording and for one of 100 frames.
source "$(dirname "$0")/prepare.sh"
recorder="$build/bin/thermal-record"
viewer="$build/bin/thermal-frame"

THERMAL_SIM="fps=5000" "$recorder" large.npy --frames 10000 >/dev/null
THERMAL_SIM="fps=5000" "$recorder" small.npy --frames 100 >/dev/null
rm -f large.csv small.csv  # the analysis alone
echo "recording: $(stat -c %s large.npy) bytes"

# Wall seconds of a command, and its peak resident KiB.
run() { /usr/bin/time -f '%e %M' -o usage.txt "$@" >/dev/null; cat usage.txt; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cat large.npy >/dev/null  # warm the cache
: >cat.txt
: >frame.txt
for _ in 1 2 3 4 5; do
  run sh -c 'cat large.npy >/dev/null' >>cat.txt
  run "$viewer" large.npy >>frame.txt
done
cat_s=$(cut -d ' ' -f 1 cat.txt | median)
frame_s=$(cut -d ' ' -f 1 frame.txt | median)
echo "warm cache, median of 5: cat ${cat_s} s, thermal-frame ${frame_s} s" \
  "(ratio $(awk -v a="$frame_s" -v b="$cat_s" 'BEGIN { printf "%.2f", a / b }'))"
large_kib=$(cut -d ' ' -f 2 frame.txt | median)
small_kib=$(run "$viewer" small.npy | cut -d ' ' -f 2)
echo "peak resident memory: 100 frames ${small_kib} KiB, 10000 frames ${large_kib} KiB" \
  "(difference $((large_kib - small_kib)) KiB)"
