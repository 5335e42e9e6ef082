#!/usr/bin/env bash
# Whether the live view's memory stays flat: thermal-record --live without
# OUT for 10 minutes at 200 frames a second, two pages attached
# (bench/live_clients.py); the recorder's resident memory each minute.
source "$(dirname "$0")/prepare.sh"
export THERMAL_SIM="fps=200"
"$build/bin/thermal-record" --live --seconds 600 >out.txt 2>err.txt &
pid=$!
url=""
while [ -z "$url" ]; do
  sleep 0.1
  url=$(sed -n 's/^live     //p' err.txt)
done
python3 "$root/bench/live_clients.py" 2 "$url" >clients.txt &
for minute in $(seq 0 9); do
  echo "minute $minute: $(awk '/VmRSS/ { print $2, $3 }' "/proc/$pid/status" 2>/dev/null)"
  sleep 60
done
wait "$pid"
grep -E '^(frames|skipped)' out.txt
echo "pages received $(cat clients.txt)"
