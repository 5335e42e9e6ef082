#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, where missing.
# Usage: install-deps.sh linux|all
set -euo pipefail

packages=(cmake ninja-build g++ googletest libstb-dev nlohmann-json3-dev libboost-dev libbenchmark-dev
  libxxhash-dev valgrind time python3-numpy libsqlite3-dev sqlite3)
if [ "${1:-all}" = all ]; then
  packages+=(mingw-w64 wine wine64 chromium chromium-driver python3-selenium python3-pefile)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
