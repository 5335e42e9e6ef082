#!/bin/sh
# The Windows release as a user gets it: builds the zip, unpacks it into an
# empty directory of the Wine prefix, puts the simulated SDK from the zip's
# own subfolder into the fixed SDK directory, and runs thermal-capture.exe from
# there. Its run must be the one the build tree's exe gives: the same lines
# (addresses aside) and the same dump.
# Usage: package_run.sh BUILD_DIR WINE_RUN PREFIX ZIP BUILT_EXE
set -eu
build=$1 wine_run=$2 prefix=$3 zip=$4 built=$5

cmake --build "$build" --target package >/dev/null
unpacked="$prefix/drive_c/release-test"
rm -rf "$unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$build/$zip")
for shipped in thermal-capture.exe thermal-record.exe thermal-frame.exe README.md LICENSE \
  CHANGELOG.md CONTRIBUTING.md docs/thermal-capture.md docs/thermal-record.md \
  docs/thermal-frame.md docs/simulator.md docs/performance.md \
  licenses/boost.txt simulated-sdk/ThermalSDK.dll simulated-sdk/CoreSDKLib.dll; do
  [ -f "$unpacked/$shipped" ] || { echo "not in the zip: $shipped"; exit 1; }
done
# Every page and picture the shipped documents link to is in the zip too.
for page in "$unpacked"/*.md "$unpacked"/docs/*.md; do
  for link in $(grep -o '](\([^)#:]*\)[)#]' "$page" | sed 's/^](//; s/[)#]$//'); do
    [ -e "$(dirname "$page")/$link" ] || { echo "${page#$unpacked/} links to $link, not in the zip"; exit 1; }
  done
done
# Nothing beside the programs that could shadow a real SDK.
if ls "$unpacked"/*.dll >/dev/null 2>&1; then echo "a DLL beside the programs"; exit 1; fi

sdk="$prefix/drive_c/Project/ZAR160U/IR_Camera_SDK-1.0.1/windows/windows/app"
rm -rf "$sdk"
mkdir -p "$sdk"
cp "$unpacked/simulated-sdk/ThermalSDK.dll" "$unpacked/simulated-sdk/CoreSDKLib.dll" "$sdk/"

# One run of each exe, in a directory of its own; addresses vary between runs.
run() {
  mkdir -p "$2"
  (cd "$2" && THERMAL_SIM=fps=0 "$wine_run" "$prefix" "$1" >out.txt; echo "status $?" >>out.txt)
  sed 's/[0-9a-f]\{16\}/{addr}/g' "$2/out.txt"
}
from_zip=$(run "$unpacked/thermal-capture.exe" "$unpacked/work")
from_build=$(run "$built" "$unpacked/work-build")
echo "$from_zip"
[ "$from_zip" = "$from_build" ] || { echo "the build tree's exe printed:"; echo "$from_build"; exit 1; }
echo "$from_zip" | grep -q "saved official_tempraw.bin" || { echo "no dump saved"; exit 1; }
cmp "$unpacked/work/official_tempraw.bin" "$unpacked/work-build/official_tempraw.bin"
