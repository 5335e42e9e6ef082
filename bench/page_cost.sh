#!/usr/bin/env bash
# What a long recording's page costs: on a recording of 2000 frames of 160x120
# temperatures (NumPy, <i4, about 154 MB), `thermal-frame REC.npy --html
# page.html --html-frames N` for N = 300 (the default) and 2000, beside
# `base64 REC.npy > /dev/null` on the same file, on a warm cache, the
# commands interleaved, the median of 3 runs of each; thermal-frame's peak
# resident memory; each page's size against the recording's; and headless
# Chromium's time from the start of the page's loading to its first frame
# drawn (the page's `drawn` mark), the median of 3 loads.
source "$(dirname "$0")/prepare.sh"
viewer="$build/bin/thermal-frame"

/usr/bin/python3 - <<'PY'
import numpy as np
rng = np.random.default_rng(1)
out = np.lib.format.open_memmap("rec.npy", mode="w+", dtype="<i4", shape=(2000, 120, 160))
scene = 22000 + rng.normal(0, 2500, (120, 160))
for k in range(2000):
    out[k] = np.rint(scene + 10 * k + rng.normal(0, 40, (120, 160)))
out.flush()
PY

# Wall seconds of a command, and its peak resident KiB.
run() { /usr/bin/time -f '%e %M' -o usage.txt "$@" >/dev/null 2>&1; cat usage.txt; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cat rec.npy >/dev/null # warm the cache
: >base64.txt
: >page-300.txt
: >page-2000.txt
for _ in 1 2 3; do
  run sh -c "base64 rec.npy >/dev/null" >>base64.txt
  run "$viewer" rec.npy --html page-300.html >>page-300.txt
  run "$viewer" rec.npy --html page-2000.html --html-frames 2000 >>page-2000.txt
done

/usr/bin/python3 - "$PWD" <<'PY' >chromium.txt
import shutil, statistics, sys, tempfile
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
options = webdriver.ChromeOptions()
options.binary_location = shutil.which("chromium")
for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + tempfile.mkdtemp()):
    options.add_argument(flag)
browser = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
browser.set_page_load_timeout(600)
for name in ("page-300", "page-2000"):
    times = []
    for _ in range(3):
        browser.get("about:blank")
        browser.get("file://%s/%s.html" % (sys.argv[1], name))
        times.append(browser.execute_script(
            "return performance.getEntriesByName('drawn')[0].startTime;") / 1000)
    print(name, "%.2f" % statistics.median(times))
browser.quit()
PY

recording=$(stat -c %s rec.npy)
base64_s=$(cut -d ' ' -f 1 base64.txt | median)
echo "recording rec.npy: 2000 frames of 160x120 <i4, $recording bytes; base64 of it: $base64_s s"
printf '%-10s %10s %8s %12s %14s %8s %12s\n' page "write s" ratio "peak KiB" bytes "size" "first frame s"
for frames in 300 2000; do
  write_s=$(cut -d ' ' -f 1 "page-$frames.txt" | median)
  kib=$(cut -d ' ' -f 2 "page-$frames.txt" | median)
  ratio=$(awk -v a="$write_s" -v b="$base64_s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  bytes=$(stat -c %s "page-$frames.html")
  share=$(awk -v a="$bytes" -v b="$recording" 'BEGIN { printf "%.2f", a / b }')
  shown=$(awk -v n="page-$frames" '$1 == n { print $2 }' chromium.txt)
  printf '%-10s %10s %8s %12s %14s %8s %12s\n' "$frames" "$write_s" "$ratio" "$kib" "$bytes" "$share" "$shown"
done
