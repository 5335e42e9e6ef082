#!/usr/bin/env bash
# What thermal-frame costs against reading its file: `thermal-frame FILE
# --json` beside `cat FILE > /dev/null` on recordings of 160x120 (100, 3000
# and 10,000 frames, from the simulated camera) and of 640x512 (10 and 200
# frames of filtered raw counts, written by NumPy), on a warm cache, the
# commands interleaved, the median of 5 runs of each; then each ratio, what
# thermal-frame takes beyond cat, and its peak resident memory. Beside them,
# bench/bare_pass.cpp: the same reads with one addition a sample, the floor
# under any figure per pixel.
source "$(dirname "$0")/prepare.sh"
recorder="$build/bin/thermal-record"
viewer="$build/bin/thermal-frame"
bare="$build/bench/bare_pass"

for frames in 100 3000 10000; do
  THERMAL_SIM="fps=5000" "$recorder" "small-$frames.npy" --frames "$frames" >/dev/null 2>&1
done
rm -f small-*.csv # the analysis alone
/usr/bin/python3 - <<'PY'
import numpy as np
rng = np.random.default_rng(1)
for frames in (10, 200):
    out = np.lib.format.open_memmap(f"large-{frames}.npy", mode="w+", dtype="<u2",
                                    shape=(frames, 512, 640))
    base = 11806 + rng.normal(0, 200, (512, 640))
    for k in range(frames):
        out[k] = np.rint(base + rng.normal(0, 1.6, (512, 640)))
    out.flush()
PY

# Wall seconds of a command (to the microsecond: the small files take a few
# milliseconds), and its peak resident KiB.
run() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o usage.txt "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $(cat usage.txt)" | awk '{ printf "%.6f %s\n", $1 / 1e6, $2 }'
}
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-30s %8s %8s %8s %8s %8s %10s\n' recording "cat ms" "bare ms" "frame ms" ratio "over ms" \
  "peak KiB"
for file in small-100.npy small-3000.npy small-10000.npy large-10.npy large-200.npy; do
  cat "$file" >/dev/null # warm the cache
  : >cat.txt
  : >frame.txt
  : >bare.txt
  for _ in 1 2 3 4 5; do
    run cat "$file" >>cat.txt
    run "$bare" "$file" >>bare.txt
    run "$viewer" "$file" --json >>frame.txt
  done
  cat_s=$(cut -d ' ' -f 1 cat.txt | median)
  bare_s=$(cut -d ' ' -f 1 bare.txt | median)
  frame_s=$(cut -d ' ' -f 1 frame.txt | median)
  kib=$(cut -d ' ' -f 2 frame.txt | median)
  ratio=$(awk -v a="$frame_s" -v b="$cat_s" 'BEGIN { printf "%.1f", a / b }')
  over=$(awk -v a="$frame_s" -v b="$cat_s" 'BEGIN { printf "%.1f", (a - b) * 1000 }')
  size=$(stat -c %s "$file")
  printf '%-30s %8s %8s %8s %8s %8s %10s\n' "$file ($((size / 1000000)) MB)" "$(ms "$cat_s")" \
    "$(ms "$bare_s")" "$(ms "$frame_s")" "$ratio" "$over" "$kib"
done
