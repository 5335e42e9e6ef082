#!/usr/bin/env bash
# Builds thermal-capture for Linux and runs it once against the simulated SDK,
# in the current directory (where it leaves official_tempraw.bin).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" linux
cmake --preset linux -S "$root" >/dev/null
cmake --build --preset linux
"$root/build/linux/capture/thermal-capture"
