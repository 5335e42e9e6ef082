#!/usr/bin/env bash
# Builds thermal-capture for Linux, runs it once against the simulated SDK in
# the current directory (where it leaves official_tempraw.bin), then renders
# that dump with thermal-frame into official_tempraw.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" linux
# Only what it runs: the two programs and the simulated SDK.
(cd "$root" && cmake --preset linux -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF >/dev/null &&
  cmake --build --preset linux --target thermal-capture thermal-frame simulator)
"$root/build/linux/capture/thermal-capture"
echo
"$root/build/linux/viewer/thermal-frame" official_tempraw.bin --scale 0.001 --unit C \
  --png official_tempraw.png
