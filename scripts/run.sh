#!/usr/bin/env bash
# Builds the three programs and the simulated SDK for Linux, runs
# thermal-capture once against the simulated SDK in the current directory
# (where it leaves official_tempraw.bin), renders that dump with
# thermal-frame into official_tempraw.png, and says where the programs are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/linux/bin"
bash "$root/scripts/install-deps.sh" linux
# The programs and the simulated SDK; the tests are the test command's.
(cd "$root" && cmake --preset linux -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF >/dev/null &&
  cmake --build --preset linux --target thermal-capture thermal-record thermal-frame simulator)
"$bin/thermal-capture"
echo
"$bin/thermal-frame" official_tempraw.bin --scale 0.001 --unit C --png official_tempraw.png
echo
echo "The picture of that frame: $PWD/official_tempraw.png"
echo "The programs (thermal-capture, thermal-record, thermal-frame) are in $bin."
echo "To run them by name in this shell:"
echo "  export PATH=\"$bin:\$PATH\""
