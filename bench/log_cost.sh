#!/usr/bin/env bash
# What --log adds to a run of thermal-frame: the same run with and without
# --log into an SQLite file (warm cache, the commands interleaved, the median
# of 7 runs of each), on a dump (the logging alone: one frame to hash) and on
# recordings of 160x120 (3000 frames) and 640x512 (200 frames), where the
# content hash reads every byte. What a large file adds beyond the dump's
# cost is the hash's share of its pass.
source "$(dirname "$0")/prepare.sh"
recorder="$build/bin/thermal-record"
frame="$build/bin/thermal-frame"

THERMAL_SIM="fps=5000" "$recorder" small-3000.npy --frames 3000 >/dev/null 2>&1
THERMAL_SIM="fps=5000" "$build/bin/thermal-capture" >/dev/null 2>&1 || true
rm -f small-*.csv official_fraw.bin
/usr/bin/python3 - <<'PY'
import numpy as np
rng = np.random.default_rng(1)
out = np.lib.format.open_memmap("large-200.npy", mode="w+", dtype="<u2", shape=(200, 512, 640))
base = 11806 + rng.normal(0, 200, (512, 640))
for k in range(200):
    out[k] = np.rint(base + rng.normal(0, 1.6, (512, 640)))
out.flush()
PY

seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  awk -v n="$((end - start))" 'BEGIN { printf "%.6f\n", n / 1e9 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-28s %10s %10s %10s\n' input "plain ms" "--log ms" "added ms"
for file in official_tempraw.bin small-3000.npy large-200.npy; do
  cat "$file" >/dev/null
  "$frame" "$file" --json --log warm.db --camera warm >/dev/null 2>&1 # the database's first run
  : >plain.txt
  : >logged.txt
  for i in 1 2 3 4 5 6 7; do
    seconds "$frame" "$file" --json >>plain.txt
    seconds "$frame" "$file" --json --log results.db --camera "SN-$i" >>logged.txt
  done
  plain=$(median <plain.txt)
  logged=$(median <logged.txt)
  size=$(stat -c %s "$file")
  printf '%-28s %10.1f %10.1f %10.1f\n' "$file ($((size / 1000000)) MB)" \
    "$(awk -v s="$plain" 'BEGIN { print s * 1000 }')" \
    "$(awk -v s="$logged" 'BEGIN { print s * 1000 }')" \
    "$(awk -v a="$logged" -v b="$plain" 'BEGIN { print (a - b) * 1000 }')"
done
