#!/usr/bin/env bash
# Builds the release packages from scratch, in build directories of their own:
# dist/thermal-capture-VERSION-win64.zip and dist/thermal-capture-VERSION-linux.tar.gz.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh all
mkdir -p dist
for preset in windows linux; do
  build="build/release-$preset"
  rm -rf "$build"
  cmake --preset "$preset" -B "$build" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target package
  if [ "$preset" = windows ]; then
    cp "$build"/thermal-capture-*-win64.zip dist/
  else
    cp "$build"/thermal-capture-*-linux.tar.gz dist/
  fi
done
ls -l dist
