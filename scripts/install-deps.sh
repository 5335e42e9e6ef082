#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, where missing,
# and (group `all`) makes SQLite's amalgamation for the Windows build.
# Usage: install-deps.sh linux|all
set -euo pipefail

# The history: SQLite (libsqlite3-dev, and its shell sqlite3), ODBC
# (unixodbc-dev) with PostgreSQL's driver (odbc-postgresql), and a PostgreSQL
# server the tests start.
packages=(cmake ninja-build g++ googletest libstb-dev nlohmann-json3-dev libboost-dev libbenchmark-dev
  libxxhash-dev valgrind time python3-numpy libsqlite3-dev sqlite3 unixodbc-dev odbc-postgresql
  postgresql)
if [ "${1:-all}" = all ]; then
  # dpkg-dev and tcl: SQLite's source package and the tclsh that makes its
  # amalgamation (below).
  packages+=(mingw-w64 wine wine64 chromium chromium-driver python3-selenium python3-pefile
    dpkg-dev tcl)
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

[ "${1:-all}" = all ] || exit 0

# SQLite for mingw-w64: Debian has none, so the Windows build compiles the
# amalgamation (sqlite3.c, sqlite3.h) made from Debian's own source package of
# the version libsqlite3-dev holds. It is made once, into the folder that
# cmake's SQLITE_AMALGAMATION_DIR names by default.
amalgamation=${THERMAL_DEPS_CACHE:-$HOME/.cache/thermal-capture}/sqlite-amalgamation
version=$(dpkg-query -W -f='${source:Version}' libsqlite3-dev)
if [ "$(cat "$amalgamation/VERSION" 2>/dev/null)" != "$version" ]; then
  # apt-get source needs a deb-src entry: Debian 12's deb822 sources file
  # gets deb-src beside deb.
  if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
    sources=/etc/apt/sources.list.d/debian.sources
    if [ -f "$sources" ] && grep -q '^Types: deb$' "$sources"; then
      echo "adding deb-src to $sources"
      $sudo sed -i 's/^Types: deb$/Types: deb deb-src/' "$sources"
    else
      echo "install-deps.sh: no deb-src entry and no $sources to add one to;" \
        "add a deb-src line for Debian's main archive" >&2
      exit 1
    fi
    $sudo apt-get update
  fi
  work=$(mktemp -d)
  chmod a+rx "$work" # apt-get source downloads as the user _apt
  trap 'rm -rf "$work"' EXIT
  (
    cd "$work"
    apt-get source --download-only "sqlite3=$version"
    dpkg-source -x sqlite3_*.dsc source >/dev/null
    cd source
    ./configure >/dev/null
    make sqlite3.c >/dev/null
  )
  mkdir -p "$amalgamation"
  cp "$work/source/sqlite3.c" "$work/source/sqlite3.h" "$amalgamation/"
  echo "$version" >"$amalgamation/VERSION"
  echo "made SQLite $version's amalgamation in $amalgamation"
fi
