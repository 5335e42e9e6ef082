"""The live page's latency: from the moment a frame reaches the recorder to
the moment the page has drawn it, in headless Chromium at 1280x900 on this
machine, with the simulated camera at each rate asked (default 25 and 200
frames a second) for SECONDS each (default 20).

The recorder stamps each frame it serves with its wall clock when it read the
frame (ms since 1970); the page keeps, for each frame it drew, that stamp and
Date.now() once drawn (window.thermalPage.latency()). Both are this
machine's wall clock. The first 2 s of each run (the page loading) are left
out. Printed for each rate: the frames recorded and drawn, the latency's
median, 90th percentile and maximum, and its median over the first and the
last third of the run (a page that falls behind shows a growing latency).

Usage: live_latency.py THERMAL_RECORD [SECONDS [RATE...]]
Needs Debian's chromium, chromium-driver and python3-selenium.
"""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

WARM_UP_MS = 2000


def wait_for(condition, seconds, what):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise SystemExit("timed out waiting for " + what)


def browser(work):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1280,900",
                 "--user-data-dir=" + tempfile.mkdtemp(dir=work)):
        options.add_argument(flag)
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


def run(program, work, rate, seconds):
    env = dict(os.environ, THERMAL_SIM="fps=%d" % rate)
    recorder = subprocess.Popen([program, "--live"], cwd=work, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
    err = []
    reader = threading.Thread(target=lambda: err.extend(recorder.stderr), daemon=True)
    reader.start()
    url = wait_for(lambda: next((l.split()[1] for l in err if l.startswith("live     http://")),
                                None), 60, "the live line")
    page = browser(work)
    try:
        page.get(url)
        wait_for(lambda: page.execute_script(
            "return window.thermalPage && window.thermalPage.latency().length"), 60, "a frame")
        time.sleep(seconds)
        drawn = page.execute_script("return window.thermalPage.latency()")
    finally:
        page.quit()
        recorder.send_signal(signal.SIGINT)
        recorder.communicate(timeout=60)
        reader.join(10)
    start = drawn[0][2] + WARM_UP_MS
    drawn = [d for d in drawn if d[2] >= start]
    late = [d[2] - d[1] for d in drawn]
    third = len(late) // 3
    recorded = drawn[-1][0] - drawn[0][0] + 1
    quantiles = statistics.quantiles(late, n=10)
    print("%4d frames/s: %5d recorded, %5d drawn (%.0f %%); latency median %.0f ms, "
          "90th percentile %.0f ms, max %.0f ms; median over the first third %.0f ms, "
          "the last third %.0f ms"
          % (rate, recorded, len(drawn), 100 * len(drawn) / recorded, statistics.median(late),
             quantiles[8], max(late), statistics.median(late[:third]),
             statistics.median(late[-third:])), flush=True)


def main():
    program = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    rates = [int(r) for r in sys.argv[3:]] or [25, 200]
    work = tempfile.mkdtemp(prefix="live_latency.")
    try:
        print("%s, %d cores, load average %.1f; %g s a rate"
              % (time.strftime("%Y-%m-%d"), os.cpu_count(), os.getloadavg()[0], seconds))
        for rate in rates:
            run(program, work, rate, seconds)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
