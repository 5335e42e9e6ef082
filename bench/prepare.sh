# Sourced by the benchmark scripts: builds the linux preset, names its
# programs, and moves into a scratch directory removed on exit.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh linux >/dev/null
cmake --preset linux >/dev/null && cmake --build --preset linux >/dev/null
build="$root/build/linux"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
