#!/usr/bin/env bash
# What thermal-frame costs against reading its file: `thermal-frame FILE
# --json` beside `cat FILE > /dev/null` on recordings of 160x120 (100, 3000
# and 10,000 frames, from the simulated camera), of 640x512 (10 and 200
# frames of filtered raw counts, written by NumPy) and of 1280x1024 (50
# frames), on a warm cache, the commands interleaved, the median of 5 runs
# of each; then each ratio, what thermal-frame takes beyond cat, and its
# peak resident memory. Beside them, bench/bare_pass.cpp: one addition a
# sample, the floor under any figure per pixel, in frame order ("bare") and
# in band order with its chunks read ("band") or mapped ("map"). The last
# two rows add the analysis after the pass that a second recording brings:
# the response to a warmer target and the correction table (--hot, --nuc-out).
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
for name, frames, height, width in (("large", 10, 512, 640), ("large", 200, 512, 640),
                                    ("huge", 50, 1024, 1280)):
    out = np.lib.format.open_memmap(f"{name}-{frames}.npy", mode="w+", dtype="<u2",
                                    shape=(frames, height, width))
    base = 11806 + rng.normal(0, 200, (height, width))
    for k in range(frames):
        out[k] = np.rint(base + rng.normal(0, 1.6, (height, width)))
    out.flush()
PY

# Wall seconds of a command (to the microsecond: the small files take a few
# milliseconds), and its peak resident KiB.
run() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o usage.txt "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $(cat usage.txt)" | awk '{ printf "%.6f %s\n", $1 / 1e6, $2 }'
}
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-34s %7s %7s %7s %7s %8s %6s %8s %9s\n' recording "cat ms" "bare ms" "band ms" \
  "map ms" "frame ms" ratio "over ms" "peak KiB"
rows="small-100.npy small-3000.npy small-10000.npy large-10.npy large-200.npy huge-50.npy"
rows="$rows small-3000.npy:small-100.npy large-200.npy:large-10.npy"
for row in $rows; do
  file=${row%%:*}
  hot=${row#*:}
  extra=()
  label="$file"
  if [ "$hot" != "$row" ]; then
    extra=(--hot "$hot" --targets 20:40 --nuc-out table.npz --force)
    label="$file +hot +table"
  fi
  cat "$file" >/dev/null # warm the cache
  : >cat.txt
  : >frame.txt
  : >bare.txt
  : >band.txt
  : >map.txt
  for _ in 1 2 3 4 5; do
    run cat "$file" >>cat.txt
    run "$bare" "$file" >>bare.txt
    run "$bare" --bands "$file" >>band.txt
    run "$bare" --bands --map "$file" >>map.txt
    run "$viewer" "$file" --json "${extra[@]}" >>frame.txt
  done
  cat_s=$(cut -d ' ' -f 1 cat.txt | median)
  frame_s=$(cut -d ' ' -f 1 frame.txt | median)
  kib=$(cut -d ' ' -f 2 frame.txt | median)
  ratio=$(awk -v a="$frame_s" -v b="$cat_s" 'BEGIN { printf "%.1f", a / b }')
  over=$(awk -v a="$frame_s" -v b="$cat_s" 'BEGIN { printf "%.1f", (a - b) * 1000 }')
  size=$(stat -c %s "$file")
  printf '%-34s %7s %7s %7s %7s %8s %6s %8s %9s\n' "$label ($((size / 1000000)) MB)" \
    "$(ms "$cat_s")" "$(ms "$(cut -d ' ' -f 1 bare.txt | median)")" \
    "$(ms "$(cut -d ' ' -f 1 band.txt | median)")" "$(ms "$(cut -d ' ' -f 1 map.txt | median)")" \
    "$(ms "$frame_s")" "$ratio" "$over" "$kib"
done
