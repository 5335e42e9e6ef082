#!/usr/bin/env bash
# What the live view costs the recorder, against the simulated camera at 1000
# frames a second for 10 s: the frames skipped by thermal-record alone, with
# --live and no page, with one page and with eight pages attached (clients
# that ask for frames as the page does, bench/live_clients.py), the four in
# turn, ROUNDS times (default 3) in one run of this script; and the frames
# each page received.
source "$(dirname "$0")/prepare.sh"
recorder="$build/bin/thermal-record"
clients="$root/bench/live_clients.py"
rounds=${1:-3}
export THERMAL_SIM="fps=1000"

field() { awk -v name="$1" '$1 == name { print $2 }' out.txt; }

# One recording of 10 s: $1 pages attached (none: no --live).
record() {
  local pages=$1
  # Each run writes a new file: replacing the last one would have the system
  # free its 700 MB while the recorder works.
  rm -f rec.npy rec.csv
  sync
  if [ "$pages" = none ]; then
    "$recorder" rec.npy --seconds 10 --force >out.txt 2>err.txt
    echo "alone:       skipped $(field skipped) of $(field frames) recorded"
    return
  fi
  "$recorder" rec.npy --seconds 10 --force --live >out.txt 2>err.txt &
  local pid=$!
  local url=""
  while [ -z "$url" ]; do
    sleep 0.05
    url=$(sed -n 's/^live     //p' err.txt)
  done
  local received=""
  if [ "$pages" -gt 0 ]; then received=$(python3 "$clients" "$pages" "$url"); fi
  wait "$pid"
  printf '%-12s skipped %s of %s recorded%s\n' "live, $pages:" "$(field skipped)" "$(field frames)" \
    "${received:+; pages received $received}"
}

for round in $(seq "$rounds"); do
  echo "round $round"
  for pages in none 0 1 8; do record "$pages"; done
done
