"""thermal-record --live in a real browser: headless Chromium, driven by
Selenium, opens the address the recorder prints while it records the
simulated camera; the readout under a resting pointer follows the frames, a
box's figures, the auto range (0.5th to 99.5th percentile) and a pinned
spot's latest value are those of the frame the page says it shows (read back
from the recording with NumPy), the spot's plot grows as frames come, the
page counts the frames it received and says when the stream ended, claims no
defects it does not look for, moves its range's ends smoothly on a scene
whose percentiles jump and holds them when locked, keeps every control in
place when the stream ends (at 1280x900 and 1024x768), and reports each
frame's recorder stamp and drawing time; the focus figure of a box over the
simulated edge target falls as the lens blurs, as the docs quote it, and as
NumPy works it out, is unmoved by an offset or a gain, keeps its best and
resets, and moves nothing as it comes; a page that finds the recorder busy
keeps asking and goes on once there is room; a browser killed mid-stream
leaves the recording whole. The page opens fitted to the window, with every
part in view, apart and still, at 1280x900 and 1024x768, for the camera's
frames and (written by live_page_writer) for sensors of 80x60 to 1280x1024;
with --nuc it shows the frames as NumPy corrects them with the table and
marks the table's masked pixels, and the recording stays raw.

Usage: live_page_test.py THERMAL_RECORD WORK_DIRECTORY [WINE_RUN PREFIX DLL...]
With WINE_RUN, THERMAL_RECORD is a Windows build, run beside the DLLs (the
simulated SDK) under WINE_RUN PREFIX, and Chromium on this machine opens the
page it serves. Exit status 77 (skipped) when Chromium, its driver, Selenium or NumPy is
missing.
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import page_layout

try:
    import numpy as np
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
    from selenium.webdriver.common.by import By
except ImportError:
    webdriver = None

WIDTH, HEIGHT = 160, 120  # the simulated camera's frames
SCALE = 0.001
# A box over the edge target's edge, which crosses the frame's centre: x, y, w, h.
EDGE_BOX = (60, 20, 40, 80)


def wait_for(condition, seconds=30, what="condition"):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Recorder:
    """A live recording without an end of its own: stop() ends it, by Ctrl+C on
    Linux; under Wine, whose Ctrl+C does not reach the program, by a length
    long enough for a loaded machine to start the browser and go through the
    test."""

    def __init__(self, work, *args, sim="fps=25", seconds=45):
        env = dict(os.environ, THERMAL_SIM=sim)
        length = ["--seconds", str(seconds)] if Live.runner else []
        self.process = subprocess.Popen([*Live.runner, Live.program, *args, *length], cwd=work,
                                        env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.err = []
        self.reader = threading.Thread(target=lambda: self.err.extend(self.process.stderr),
                                       daemon=True)
        self.reader.start()
        self.url = wait_for(lambda: next((l.split()[1] for l in self.err
                                          if l.startswith("live     http://")), None),
                            60, "the live line")

    def stop(self):
        if not Live.runner:
            self.process.send_signal(signal.SIGINT)

    def finish(self):
        out = self.process.stdout.read()
        status = self.process.wait(60)
        self.reader.join(10)
        self.process.stdout.close()
        self.process.stderr.close()
        return status, out, "".join(self.err)


def descendants(pid):
    """The processes below `pid`, read from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


class Relay:
    """Carries the browser's connections to the recorder, so that the test can
    cut them: cut() drops those it carries and holds new ones back until
    release()."""

    def __init__(self, port):
        self.port_to = port
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.open = threading.Event()
        self.open.set()
        self.pairs = []
        self.lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._carry, args=(client,), daemon=True).start()

    def _carry(self, client):
        self.open.wait()
        try:
            server = socket.create_connection(("127.0.0.1", self.port_to))
        except OSError:
            client.close()
            return
        back = threading.Thread(target=self._pump, args=(server, client), daemon=True)
        with self.lock:
            self.pairs.append((client, server, back))
        back.start()
        self._pump(client, server)

    @staticmethod
    def _pump(source, sink):
        # Reads the source to its end, even once the sink is gone.
        while True:
            try:
                data = source.recv(65536)
            except OSError:
                data = b""
            if not data:
                break
            try:
                sink.sendall(data)
            except OSError:
                pass
        for s, how in ((sink, socket.SHUT_WR), (source, socket.SHUT_RD)):
            try:
                s.shutdown(how)
            except OSError:
                pass

    def cut(self):
        """New connections wait; those carried are closed on the browser's
        side and ended on the recorder's, which is waited for."""
        self.open.clear()
        with self.lock:
            pairs, self.pairs = self.pairs, []
        for client, server, back in pairs:
            for s in (client, server):
                try:
                    s.shutdown(socket.SHUT_RDWR if s is client else socket.SHUT_WR)
                except OSError:
                    pass
            back.join(30)
            client.close()
            server.close()

    def release(self):
        self.open.set()

    def close(self):
        self.listener.close()


def fill(port, token):
    """Clients of the test's added until the recorder answers 503: each asks
    for its state, and once answered waits for a frame that does not come,
    which holds its place for a poll's time."""
    held = []
    ask = ("GET /status?token=%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (token, port)).encode()
    poll = ("GET /frame?token=%s&after=%d HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n"
            % (token, 2 ** 53, port)).encode()
    for _ in range(40):
        s = socket.create_connection(("127.0.0.1", port), timeout=30)
        s.sendall(ask)
        answer = b""
        while b"\r\n\r\n" not in answer:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
        head, _, body = answer.partition(b"\r\n\r\n")
        length = int(re.search(rb"(?im)^content-length: *(\d+)", head).group(1))
        while len(body) < length:
            body += s.recv(65536)
        if head.startswith(b"HTTP/1.1 503"):
            s.close()
            return held
        s.sendall(poll)
        held.append(s)
    raise AssertionError("the recorder never answered 503")


# Masked pixels of the table the tests give --nuc: apart from any other,
# a 2x2 cluster (its pixels take the mean of the unmasked ones around), a
# corner and an edge.
ISOLATED = [(100, 30), (20, 90)]
MASKED = ISOLATED + [(50, 50), (51, 50), (50, 51), (51, 51), (0, 119), (159, 60)]


def write_table(path):
    """A correction table for the camera's temperatures, as thermal-frame
    --nuc-out writes one: each pixel's gain and offset differ."""
    y, x = np.indices((HEIGHT, WIDTH))
    gain = 1 + 0.001 * (x % 7) - 0.0005 * (y % 5)
    offset = 25.0 * (y % 3) - 10.0 * (x % 4)
    mask = np.zeros((HEIGHT, WIDTH), bool)
    for x, y in MASKED:
        mask[y, x] = True
    np.savez(path, gain=gain, offset=offset, mask=mask, kind=np.array("temp"))
    return gain, offset, mask


def corrected(frame, gain, offset, mask):
    """A frame through the table: gain and offset, then each masked pixel the
    mean of its unmasked neighbours (row by row), summed in that order."""
    out = gain * frame.astype(float) + offset
    fixed = out.copy()
    for y, x in zip(*np.nonzero(mask)):
        around = [out[v, u] for v in range(y - 1, y + 2) for u in range(x - 1, x + 2)
                  if (u, v) != (x, y) and 0 <= u < WIDTH and 0 <= v < HEIGHT and not mask[v, u]]
        if around:
            total = 0.0
            for value in around:
                total += value
            fixed[y, x] = total / len(around)
    return fixed


class Live(unittest.TestCase):
    program = work = None
    runner = []

    def browser(self, *flags, size=(1400, 1000)):
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--window-size=%d,%d" % size,
                     "--user-data-dir=" + tempfile.mkdtemp(dir=self.work), *flags):
            options.add_argument(flag)
        return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)

    def status(self, browser, name):
        return browser.find_element(By.ID, "live-status").get_attribute("data-" + name)

    def offset(self, x, y):
        return page_layout.offset(self.zoom, WIDTH, HEIGHT, x, y)

    def test_the_live_page(self):
        # Ended by Ctrl+C once the page has been seen at work: a fixed length
        # would run out while a loaded machine starts the browser.
        recorder = Recorder(self.work, "rec.npy", "--live", "--scale", str(SCALE), "--unit", "C")
        browser = self.browser()
        try:
            browser.get(recorder.url)
            canvas = browser.find_element(By.ID, "frame")
            self.zoom = float(canvas.get_attribute("data-zoom"))
            wait_for(lambda: int(self.status(browser, "received")) >= 3, 60, "three frames")

            # The readout under a pointer that rests changes as the noise does
            # (its title: the exact value).
            ActionChains(browser).move_to_element_with_offset(canvas, *self.offset(40, 60)).perform()
            exact = lambda: browser.find_element(By.ID, "readout").get_attribute("title")
            first = wait_for(exact, what="a readout")
            self.assertRegex(first, r"^\(40, 60\) -?\d+(\.\d+)? C$")
            self.assertRegex(browser.find_element(By.ID, "readout").text,
                             r"^\(40, 60\) -?\d+(\.\d+)? \u00b0C$")
            wait_for(lambda: exact() != first, 10, "the readout to change")
            received = int(self.status(browser, "received"))
            wait_for(lambda: int(self.status(browser, "received")) > received, 10,
                     "more frames received")
            self.assertEqual(browser.find_elements(By.ID, "size"), [], "no size of its own")

            # A pinned spot's plot grows with the frames shown.
            ActionChains(browser).move_to_element_with_offset(
                canvas, *self.offset(40, 60)).click().perform()
            # Read in one script: the plot is drawn anew with each frame.
            values = lambda: browser.execute_script(
                "const line = document.querySelector('#spot-plot polyline[data-spot=\"0\"]');"
                "return line ? line.dataset.values : '';")
            plotted = lambda: len(values().split(",")) if values() else 0
            points = wait_for(plotted, 10, "the spot's plot")
            wait_for(lambda: plotted() > points + 2, 10, "the spot's plot to grow")

            # It claims nothing it does not look for: no defects.
            self.assertEqual(browser.find_elements(By.ID, "show-defects"), [])
            self.assertNotIn("defect", browser.find_element(By.TAG_NAME, "body").text.lower())

            # A profile follows the frames as they come.
            browser.execute_script("window.thermalPage.setProfile(5, 7, 60, 30);")
            along = lambda: browser.find_element(By.ID, "profile").get_attribute("data-values")
            first = along()
            wait_for(lambda: along() != first, 10, "the profile to follow the stream")

            # Paused, the page holds its frame; a box measures that frame,
            # and Auto sets the range from that frame alone.
            lock = browser.find_element(By.ID, "range-lock").rect
            browser.find_element(By.ID, "live-pause").click()
            self.assertEqual(browser.find_element(By.ID, "range-lock").rect, lock,
                             "pausing moves nothing")
            shown = int(self.status(browser, "index"))
            spot = values()
            profile = along()
            browser.find_element(By.ID, "range-auto").click()
            shown_range = [browser.find_element(By.ID, name).get_attribute("value")
                           for name in ("range-low", "range-high")]
            ActionChains(browser).move_to_element_with_offset(
                canvas, *self.offset(30, 40)).click_and_hold().move_to_element_with_offset(
                canvas, *self.offset(10, 20)).release().perform()
            stats = browser.find_element(By.ID, "roi-stats")
            figures = {key: stats.get_attribute("data-" + key)
                       for key in ("count", "min", "max", "mean", "stddev")}
            listed = browser.find_element(By.CSS_SELECTOR, '.box-figures[data-label="B1"]')
            listed = {key: listed.get_attribute("data-" + key) for key in ("pixels", "mean", "std")}
            # Frames still arrive, and are not shown.
            received = int(self.status(browser, "received"))
            wait_for(lambda: int(self.status(browser, "received")) >= received + 3, 10,
                     "frames received while paused")
            self.assertEqual(int(self.status(browser, "index")), shown, "paused")
            browser.find_element(By.ID, "live-pause").click()
            recorder.stop()

            # The stream's end is shown, and its last frame kept.
            wait_for(lambda: self.status(browser, "ended") == "true", 90, "the end")
            last = int(self.status(browser, "index"))
            status, out, err = recorder.finish()
            self.assertEqual(status, 0, err)
            errors = [e for e in browser.get_log("browser") if e["level"] == "SEVERE"]
            self.assertEqual(errors, [])
        finally:
            browser.quit()

        recording = np.load(os.path.join(self.work, "rec.npy"))
        self.assertEqual(last, len(recording) - 1, "the last frame shown is the recording's last")
        frame = recording[shown].astype(float) * SCALE
        self.assertEqual(shown_range, ["%.10g" % v for v in np.percentile(frame, [0.5, 99.5])],
                         "the auto range")
        self.assertEqual(spot.split(",")[-1], "%.10g" % frame[60, 40], "the spot's last value")
        box = recording[shown, 20:41, 10:31] * SCALE
        self.assertEqual(figures, {"count": "%d" % box.size, "min": "%.10g" % box.min(),
                                   "max": "%.10g" % box.max(), "mean": "%.10g" % box.mean(),
                                   "stddev": "%.10g" % box.std()})
        self.assertEqual(listed, {"pixels": "%d" % box.size, "mean": "%.10g" % box.mean(),
                                  "std": "%.10g" % box.std()})
        # The profile's samples, a pixel each along the longer axis.
        t = np.arange(56) / 55
        xs, ys = np.floor(5 + 55 * t + 0.5).astype(int), np.floor(7 + 23 * t + 0.5).astype(int)
        self.assertEqual([float(v) for v in json.loads(profile)],
                         [float("%.10g" % v) for v in frame[ys, xs]], "the profile")

    # Each frame the page draws: its index and the range's ends as the boxes
    # say them, gathered in the page as the status names the frame.
    GATHER = """
        window.gathered = [];
        new MutationObserver(() => window.gathered.push([
            Number(document.getElementById('live-status').dataset.index),
            Number(document.getElementById('range-low').value),
            Number(document.getElementById('range-high').value)]))
          .observe(document.getElementById('live-status'),
                   {attributes: true, attributeFilter: ['data-index']});"""

    def test_the_range_follows_smoothly_and_locks(self):
        # Each row of the scene takes an offset drawn afresh for each frame:
        # the frames' percentiles jump from one frame to the next.
        recorder = Recorder(self.work, "jumps.npy", "--live", "--scale", str(SCALE),
                            sim="fps=25 flicker_row=3000")
        browser = self.browser()
        try:
            browser.get(recorder.url)
            wait_for(lambda: int(self.status(browser, "received")) >= 1, 60, "a frame")
            browser.execute_script(self.GATHER)
            gathered = lambda: browser.execute_script("return window.gathered.length")
            wait_for(lambda: gathered() >= 50, 60, "fifty frames drawn")
            followed = browser.execute_script("return window.gathered.slice()")

            # Locked, the range stays as it stands; unlocked, it follows again.
            lock = browser.find_element(By.ID, "range-lock")
            self.assertFalse(lock.is_selected())
            lock.click()
            locked = [browser.find_element(By.ID, name).get_attribute("value")
                      for name in ("range-low", "range-high")]
            start = gathered()
            wait_for(lambda: gathered() >= start + 10, 30, "frames drawn while locked")
            self.assertEqual([browser.find_element(By.ID, name).get_attribute("value")
                              for name in ("range-low", "range-high")], locked, "locked")
            lock.click()
            wait_for(lambda: [browser.find_element(By.ID, name).get_attribute("value")
                              for name in ("range-low", "range-high")] != locked, 30,
                     "the range to follow again")
            # Typing a range of one's own locks it.
            low = browser.find_element(By.ID, "range-low")
            low.clear()
            low.send_keys("20")
            self.assertTrue(lock.is_selected(), "a range typed is locked")

            # The recorder's stamp and the time each frame was drawn, both of
            # this machine's wall clock.
            latency = browser.execute_script("return window.thermalPage.latency()")
            recorder.stop()
            status, out, err = recorder.finish()
            self.assertEqual(status, 0, err)
        finally:
            browser.quit()

        recording = np.load(os.path.join(self.work, "jumps.npy")).astype(float) * SCALE
        ms = np.loadtxt(os.path.join(self.work, "jumps.csv"), delimiter=",", skiprows=1)[:, 1]
        ends = np.percentile(recording.reshape(len(recording), -1), [0.5, 99.5], axis=1).T
        jumps = np.median(np.abs(np.diff(ends, axis=0)), axis=0)
        self.assertTrue((jumps > 0.5).all(), "the scene's percentiles jump: %s" % jumps)
        indexes = np.array([index for index, _, _ in followed], dtype=int)
        shown = np.array([[low, high] for _, low, high in followed])
        # Between two frames drawn t ms apart, an end moves the share
        # 1 - e^(-t / 1000) of the way from where it stood (within the
        # frames' percentiles so far) to the new frame's percentile; shown
        # as they come, the ends would move by the whole jump.
        spread = ends[indexes].max(axis=0) - ends[indexes].min(axis=0)
        share = 1 - np.exp(-np.diff(ms[indexes]) / 1000)
        steps = np.abs(np.diff(shown, axis=0))
        rounding = 0.02  # the ends are shown to a thousandth of the range's width
        self.assertTrue((steps <= share[:, None] * spread + rounding).all(),
                        "the range's ends move smoothly: %s" % steps.max(axis=0))
        self.assertTrue((np.median(steps, axis=0) < jumps / 4).all(), np.median(steps, axis=0))
        self.assertGreater(len(latency), 50)
        for index, stamp, drawn in latency:
            self.assertLessEqual(stamp, drawn, "a frame is drawn after the recorder read it")
            self.assertLess(drawn - stamp, 10000)

    def test_nothing_moves_when_the_stream_ends(self):
        recorder = Recorder(self.work, "--live")
        browsers = [self.browser(size=size) for size in ((1280, 900), (1024, 768))]
        rectangles = """
            return Array.from(document.querySelectorAll(
                'button, input, select, canvas, svg, #live-status, #readout, #spots'))
              .map((e) => { const r = e.getBoundingClientRect();
                            return [e.id || e.tagName, r.left, r.top, r.width, r.height]; });"""
        try:
            for browser in browsers:
                browser.get(recorder.url)
            for browser in browsers:
                wait_for(lambda: int(self.status(browser, "received")) >= 3, 60, "three frames")
            before = [browser.execute_script(rectangles) for browser in browsers]
            recorder.stop()
            for browser in browsers:
                wait_for(lambda: self.status(browser, "ended") == "true", 90, "the end")
                self.assertIn("ended", browser.find_element(By.ID, "live-status").text)
            after = [browser.execute_script(rectangles) for browser in browsers]
            status, out, err = recorder.finish()
            self.assertEqual(status, 0, err)
        finally:
            for browser in browsers:
                browser.quit()
        for size, was, now in zip(("1280x900", "1024x768"), before, after):
            self.assertEqual(now, was, "at " + size)

    # The focus figure and its best, read together as the page holds them.
    FOCUS = """const f = document.getElementById('focus');
               return [f.dataset.value, f.dataset.best,
                       document.getElementById('live-status').dataset.index];"""

    def focus_session(self, browser, sim, *args, before=None):
        """A short live session of the edge target: a box over the edge (placed
        by addBox as the mouse would), the page paused once a few frames were
        drawn in it; the figure, its best, the frame shown and the recorder.
        With `before`, the page first loads without a frame (its requests for
        frames refused by the browser) and `before()` looks at it."""
        recorder = Recorder(self.work, "--live", *args,
                            sim="fps=25 faults=off scene=edge:5 " + sim,
                            seconds=20 if before else 10)
        try:
            if before:
                browser.execute_cdp_cmd("Network.enable", {})
                browser.execute_cdp_cmd("Network.setBlockedURLs", {"urls": ["*/frame?*"]})
                browser.get(recorder.url)
                wait_for(lambda: self.status(browser, "busy") == "true", 30, "a frame refused")
                before()
                browser.execute_cdp_cmd("Network.setBlockedURLs", {"urls": []})
            else:
                browser.get(recorder.url)
            wait_for(lambda: int(self.status(browser, "received")) >= 1, 60, "a frame")
            browser.execute_script("window.thermalPage.addBox(%d, %d, %d, %d);" % EDGE_BOX)
            received = int(self.status(browser, "received"))
            wait_for(lambda: int(self.status(browser, "received")) >= received + 3, 30,
                     "frames drawn in the box")
            browser.find_element(By.ID, "live-pause").click()
            return [*browser.execute_script(self.FOCUS), recorder]
        except BaseException:
            recorder.stop()
            raise

    def test_the_focus_figure(self):
        browser = self.browser(size=(1280, 900))
        # Every element beside the picture (but the bar's level, which is the
        # figure), in place.
        rectangles = """
            return Array.from(document.querySelectorAll('#side *'))
              .filter((e) => !e.closest('#focus-level, #boxes, #spots, #help, #report-pane'))
              .map((e) => { const r = e.getBoundingClientRect();
                            return [e.id || e.tagName, r.left, r.top, r.width, r.height]; });"""
        empty = []

        def before():
            # The figure's room before it has a value.
            empty.extend(browser.execute_script(rectangles))
            self.assertEqual(browser.execute_script(self.FOCUS)[:2], ["", ""])

        try:
            # The sharper the lens, the higher the figure; the best is at
            # least the figure; the bar is the one over the other.
            figures = {}
            for blur in (3, 2, 1, 0.5):
                args = ["focus.npy"] if blur == 1 else []
                value, best, index, recorder = self.focus_session(
                    browser, "blur=%g" % blur, *args, before=before if blur == 1 else None)
                figures[blur] = float(value)
                self.assertGreaterEqual(float(best), float(value), "blur %g" % blur)
                if blur == 1:
                    shown = int(index)
                    # The same frame plus a constant (a scene 25 degrees
                    # warmer) gives the same figure to the bit, and a gain
                    # the same to rounding.
                    same = browser.execute_script("""
                        const p = window.thermalPage, s = p.shownSamples(), box = arguments[0];
                        const figure = (k, c) => p.focusFigure(s.map((v) => v * k + c), 160, box);
                        return [figure(1, 0), figure(1, 25000), figure(1, -7000), figure(3.7, 0)];
                        """, [EDGE_BOX[0], EDGE_BOX[1], EDGE_BOX[0] + EDGE_BOX[2] - 1,
                              EDGE_BOX[1] + EDGE_BOX[3] - 1])
                    self.assertEqual(["%.10g" % v for v in same[:3]], [value] * 3, "an offset")
                    self.assertAlmostEqual(same[3] / same[0], 1, delta=1e-12, msg="a gain")
                    # Reset: the best starts again from the frame shown.
                    browser.find_element(By.ID, "live-pause").click()
                    wait_for(lambda: browser.execute_script(self.FOCUS)[1]
                             != browser.execute_script(self.FOCUS)[0], 30,
                             "a frame less sharp than the best")
                    browser.find_element(By.ID, "live-pause").click()
                    value, best, _ = browser.execute_script(self.FOCUS)
                    self.assertGreater(float(best), float(value))
                    browser.find_element(By.ID, "focus-reset").click()
                    self.assertEqual(browser.execute_script(self.FOCUS)[:2], [value, value])
                    width = browser.execute_script(
                        "return document.getElementById('focus-level').style.width")
                    self.assertEqual(width, "100%")
                    # Nothing moved as the figure came and changed.
                    browser.find_element(By.ID, "live-pause").click()
                    received = int(self.status(browser, "received"))
                    wait_for(lambda: int(self.status(browser, "received")) >= received + 2, 30,
                             "frames drawn again")
                    self.assertEqual(browser.execute_script(rectangles), empty)
                    # A box too narrow for the Sobel kernels has no figure.
                    browser.execute_script("window.thermalPage.addBox(10, 10, 2, 50);")
                    self.assertEqual(browser.execute_script(self.FOCUS)[0], "")
                recorder.stop()
                status, out, err = recorder.finish()
                self.assertEqual(status, 0, err)
            errors = [e for e in browser.get_log("browser") if e["level"] == "SEVERE"]
            self.assertEqual(errors, [])
        finally:
            browser.quit()
        # As the docs quote them, to noise's part.
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs",
                               "thermal-record.md"), encoding="utf-8") as page:
            quoted = re.search(r"^\| focus figure \|(.*)\|$", page.read(), re.M).group(1)
        for blur, documented in zip((0.5, 1, 2, 3), quoted.split("|")):
            self.assertAlmostEqual(float(documented) / figures[blur], 1, delta=0.01,
                                   msg="the docs' figure at blur %g" % blur)
        self.assertGreater(figures[0.5], figures[1] * 1.2, figures)
        self.assertGreater(figures[1], figures[2] * 1.2, figures)
        self.assertGreater(figures[2], figures[3] * 1.2, figures)
        # The figure is the frame's as NumPy works it out.
        x, y, w, h = EDGE_BOX
        box = np.load(os.path.join(self.work, "focus.npy"))[shown, y:y + h, x:x + w].astype(float)
        gx = (box[:-2, 2:] + 2 * box[1:-1, 2:] + box[2:, 2:]
              - box[:-2, :-2] - 2 * box[1:-1, :-2] - box[2:, :-2])
        gy = (box[2:, :-2] + 2 * box[2:, 1:-1] + box[2:, 2:]
              - box[:-2, :-2] - 2 * box[:-2, 1:-1] - box[:-2, 2:])
        self.assertAlmostEqual(figures[1] / (np.mean(gx ** 2 + gy ** 2) / box.var()), 1,
                               delta=1e-9)

    # Every part of the live page a user reads or uses.
    PARTS = ("frame", "bar", "bar-labels", "readout", "roi-stats", "histogram",
             "histogram-readout", "spot-plot", "spot-readout", "live-pause", "range-lock",
             "live-status", "colormap", "fit", "range-low", "range-high", "range-auto",
             "range-full", "histogram-log", "tool-line", "export-csv", "export-png", "spots",
             "boxes", "profile", "help", "focus", "focus-bar", "focus-reset")

    def test_the_page_fits_the_window(self):
        """At 1280x900 and 1024x768, with and without a correction table's
        marks, the page opens with the whole picture at the window's fit,
        every part in view and apart, no scroll bar; nothing moves as the
        pointer moves, a box is drawn, a spot is pinned, or the stream ends
        (each page at the last size it is opened at); the fit and 0 go back
        to the first zoom."""
        write_table(os.path.join(self.work, "fit.npz"))
        runs = [(Recorder(self.work, "--live"), self.PARTS, ((1024, 768), (1280, 900))),
                (Recorder(self.work, "--live", "--nuc", "fit.npz"),
                 self.PARTS + ("show-defects", "defect-legend"), ((1280, 900), (1024, 768)))]
        browsers = [self.browser() for _ in runs]
        placed = []
        try:
            for browser, (recorder, parts, sizes) in zip(browsers, runs):
                for size in sizes:
                    at = (size, len(parts))
                    page_layout.viewport(browser, *size)
                    browser.get(recorder.url)
                    wait_for(lambda: int(self.status(browser, "received")) >= 3, 60,
                             "three frames")
                    canvas = browser.find_element(By.ID, "frame")
                    self.zoom = float(canvas.get_attribute("data-zoom"))
                    self.assertEqual(self.zoom, page_layout.window_fit(browser, WIDTH, HEIGHT), at)
                    boxes = page_layout.layout(self, browser, parts)
                    self.assertEqual((boxes["frame"]["width"], boxes["frame"]["height"]),
                                     (int(WIDTH * self.zoom), int(HEIGHT * self.zoom)), at)
                    ActionChains(browser).move_to_element_with_offset(
                        canvas, *self.offset(80, 60)).perform()
                    ActionChains(browser).move_to_element_with_offset(
                        canvas, *self.offset(20, 20)).click_and_hold().move_to_element_with_offset(
                        canvas, *self.offset(40, 30)).release().perform()
                    ActionChains(browser).move_to_element_with_offset(
                        canvas, *self.offset(100, 90)).click().perform()
                    wait_for(lambda: browser.find_elements(By.CSS_SELECTOR, "#spots li"), 10,
                             "a spot")
                    self.assertEqual(page_layout.layout(self, browser, parts), boxes, at)
                    zoom = lambda: float(canvas.get_attribute("data-zoom"))
                    for back in (lambda: browser.find_element(By.ID, "zoom-fit").click(),
                                 lambda: ActionChains(browser).send_keys("0").perform()):
                        for _ in range(2):
                            ActionChains(browser).scroll_from_origin(ScrollOrigin.from_element(
                                canvas, *self.offset(80, 60)), 0, -100).perform()
                        self.assertGreater(zoom(), self.zoom, at)
                        back()
                        self.assertEqual(zoom(), self.zoom, at)
                placed.append(boxes)
            for recorder, _, _ in runs:
                recorder.stop()
            for browser, boxes, (recorder, parts, sizes) in zip(browsers, placed, runs):
                wait_for(lambda: self.status(browser, "ended") == "true", 90, "the end")
                self.assertEqual(page_layout.layout(self, browser, parts), boxes, sizes[-1])
                status, out, err = recorder.finish()
                self.assertEqual(status, 0, err)
        finally:
            for browser in browsers:
                browser.quit()

    def test_every_sensor_fits_the_window(self):
        """The page of frames of 80x60 to 1280x1024 (written as the recorder
        serves its camera's; opened from a file, it waits for a recorder)
        opens at the window's fit, a fraction below one, with every part in
        view, apart, and no scroll bar, at 1280x900 and 1024x768."""
        writer = os.environ.get("LIVE_PAGE_WRITER")
        if not writer:
            self.skipTest("the page's writer is built for Linux only")
        browser = self.browser()
        try:
            for window in ((1280, 900), (1024, 768)):
                page_layout.viewport(browser, *window)
                for width, height in ((80, 60), (640, 512), (1280, 1024)):
                    page = os.path.join(self.work, "live%dx%d.html" % (width, height))
                    subprocess.run([writer, str(width), str(height), page], check=True)
                    browser.get("file://" + page)
                    zoom = float(browser.find_element(By.ID, "frame").get_attribute("data-zoom"))
                    at = (window, width, height)
                    self.assertEqual(zoom, page_layout.window_fit(browser, width, height), at)
                    boxes = page_layout.layout(self, browser, self.PARTS)
                    self.assertEqual((boxes["frame"]["width"], boxes["frame"]["height"]),
                                     (int(width * zoom), int(height * zoom)), at)
        finally:
            browser.quit()

    def test_the_corrected_stream(self):
        """With --nuc the page shows each frame through the table, as NumPy
        corrects the recording's frame it shows, marks the table's masked
        pixels (a switch turns the marks off) and says how many; the
        recording stays raw."""
        gain, offset, mask = write_table(os.path.join(self.work, "table.npz"))
        recorder = Recorder(self.work, "nuc.npy", "--live", "--nuc", "table.npz", "--scale",
                            str(SCALE), "--unit", "C")
        browser = self.browser()
        try:
            browser.get(recorder.url)
            canvas = browser.find_element(By.ID, "frame")
            self.zoom = float(canvas.get_attribute("data-zoom"))
            wait_for(lambda: int(self.status(browser, "received")) >= 3, 60, "three frames")
            browser.find_element(By.ID, "live-pause").click()
            shown = int(self.status(browser, "index"))
            # The values the page reads off the picture, every pixel's.
            values = np.array(browser.execute_script("return Array.from(plane);"))
            readouts = {}
            for x, y in ISOLATED + [(0, 0), (159, 119)]:
                ActionChains(browser).move_to_element_with_offset(
                    canvas, *self.offset(x, y)).perform()
                readouts[(x, y)] = browser.find_element(By.ID, "readout").get_attribute("title")
            self.assertEqual(browser.find_element(By.ID, "defect-legend").text,
                             "\u25a1 masked by table.npz: %d pixels" % mask.sum())
            # A marker around each masked pixel, none with the switch off.
            marked = lambda x, y: max(browser.execute_script(
                "const z = Number(document.getElementById('frame').dataset.zoom);"
                "const cx = Math.round(arguments[0] * z + z / 2 + z / 2 + 4),"
                " cy = Math.round(arguments[1] * z + z / 2);"
                "return Array.from(document.getElementById('marks').getContext('2d')"
                ".getImageData(cx - 1, cy - 1, 3, 3).data);", x, y)[3::4])
            self.assertEqual([marked(x, y) for x, y in ISOLATED], [255] * len(ISOLATED))
            self.assertEqual(marked(80, 60), 0, "an unmasked pixel")
            browser.find_element(By.ID, "show-defects").click()
            self.assertEqual([marked(x, y) for x, y in ISOLATED], [0] * len(ISOLATED))
            recorder.stop()
            wait_for(lambda: self.status(browser, "ended") == "true", 90, "the end")
            status, out, err = recorder.finish()
            self.assertEqual(status, 0, err)
        finally:
            browser.quit()
        recording = np.load(os.path.join(self.work, "nuc.npy"))
        self.assertEqual(recording.dtype, np.dtype("<i4"), "the recording stays raw")
        expected = corrected(recording[shown], gain, offset, mask) * SCALE
        self.assertTrue(np.array_equal(values.reshape(HEIGHT, WIDTH), expected),
                        np.argwhere(values.reshape(HEIGHT, WIDTH) != expected)[:5])
        self.assertFalse(np.array_equal(values.reshape(HEIGHT, WIDTH),
                                        recording[shown] * SCALE), "the table changed it")
        for (x, y), text in readouts.items():
            self.assertEqual(text, "(%d, %d) %.10g C" % (x, y, expected[y, x]))

    def test_a_busy_recorder(self):
        # The page's connections go through a relay the test cuts; while they
        # are cut, clients of the test's take every place.
        recorder = Recorder(self.work, "--live")
        port, token = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/\?token=(\w+)", recorder.url).groups()
        port = int(port)
        relay = Relay(port)
        browser = self.browser("--host-rules=MAP localhost:%d 127.0.0.1:%d" % (port, relay.port))
        held = []
        try:
            browser.get("http://localhost:%d/?token=%s" % (port, token))
            wait_for(lambda: int(self.status(browser, "received")) >= 3, 60, "three frames")
            relay.cut()
            held = fill(port, token)
            relay.release()
            wait_for(lambda: "true" in (self.status(browser, "busy"), self.status(browser, "ended")),
                     30, "the page to find it busy")
            self.assertNotEqual(self.status(browser, "ended"), "true", "a busy recorder is no end")
            self.assertIn("busy", browser.find_element(By.ID, "live-status").text)
            received = int(self.status(browser, "received"))
            for s in held:
                s.close()
            wait_for(lambda: int(self.status(browser, "received")) > received + 2, 30,
                     "frames again once there is room")
            wait_for(lambda: self.status(browser, "busy") is None, 10, "the page no longer busy")
            self.assertNotEqual(self.status(browser, "ended"), "true")
            recorder.stop()
            wait_for(lambda: self.status(browser, "ended") == "true", 90, "the end")
            status, out, err = recorder.finish()
            self.assertEqual(status, 0, err)
        finally:
            for s in held:
                s.close()
            browser.quit()
            relay.close()

    def test_a_browser_killed_mid_stream(self):
        recorder = Recorder(self.work, "killed.npy", "--live")
        browser = self.browser()
        browser.get(recorder.url)
        wait_for(lambda: int(self.status(browser, "received")) >= 3, 60, "three frames")
        for pid in descendants(browser.service.process.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            browser.quit()
        except Exception:
            pass
        time.sleep(1)  # the recording goes on without its client
        recorder.stop()
        status, out, err = recorder.finish()
        self.assertEqual(status, 0, err)
        frames = int(re.search(r"^frames +(\d+) ", out, re.M).group(1))
        self.assertEqual(np.load(os.path.join(self.work, "killed.npy")).shape, (frames, 120, 160))


def main():
    if webdriver is None or not shutil.which("chromium") or not shutil.which("chromedriver"):
        print("skipped: Debian's chromium, chromium-driver, python3-selenium and python3-numpy "
              "are needed")
        return 77
    Live.program, Live.work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shutil.rmtree(Live.work, ignore_errors=True)
    os.makedirs(Live.work)
    if len(sys.argv) > 3:
        # The Windows build in a folder of its own, beside the simulated SDK.
        folder = os.path.join(Live.work, "program")
        os.makedirs(folder)
        for f in [Live.program] + sys.argv[5:]:
            shutil.copy(f, folder)
        Live.program = os.path.join(folder, os.path.basename(Live.program))
        Live.runner = [os.path.abspath(sys.argv[3]), os.path.abspath(sys.argv[4])]
    result = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
