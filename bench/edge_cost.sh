#!/usr/bin/env bash
# What --edge adds to a run: `thermal-frame FILE --json --edge auto` beside
# `thermal-frame FILE --json` on a 640x512 recording of 200 frames of a
# slanted edge (tests/edge_fixtures.py's edge: 5 degrees, a blur of 1 pixel,
# a 20 K step under 40 mK of noise, written by NumPy), on a warm cache, the
# two interleaved, 5 runs of each after one unmeasured; the medians and the
# median of the runs' ratios.
source "$(dirname "$0")/prepare.sh"
viewer="$build/bin/thermal-frame"

PYTHONPATH="$root/tests" /usr/bin/python3 - <<'PY'
import numpy as np
import edge_fixtures as fx
rng = np.random.default_rng(1)
frame = fx.LOW + fx.STEP * fx.edge(640, 512, 5.0, 1.0)
out = np.lib.format.open_memmap("edge-200.npy", mode="w+", dtype="<i4", shape=(200, 512, 640))
for k in range(200):
    out[k] = np.rint(frame + rng.normal(0, fx.NOISE, (512, 640)))
out.flush()
PY

seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  awk -v ns="$((end - start))" 'BEGIN { printf "%.6f\n", ns / 1e9 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

seconds "$viewer" edge-200.npy --json --edge auto >/dev/null
: >plain.txt
: >edge.txt
: >ratio.txt
for _ in 1 2 3 4 5; do
  plain=$(seconds "$viewer" edge-200.npy --json)
  edge=$(seconds "$viewer" edge-200.npy --json --edge auto)
  echo "$plain" >>plain.txt
  echo "$edge" >>edge.txt
  awk -v a="$edge" -v b="$plain" 'BEGIN { print a / b }' >>ratio.txt
done
printf 'without --edge  %.1f ms\n' "$(median <plain.txt | awk '{ print $1 * 1000 }')"
printf 'with --edge     %.1f ms\n' "$(median <edge.txt | awk '{ print $1 * 1000 }')"
printf 'ratio           %.3f\n' "$(median <ratio.txt)"
