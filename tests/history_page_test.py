"""The history's page (thermal-frame --history --html) in a real browser:
twelve cameras' recordings, written with NumPy, are judged and logged into a
real SQLite file by thermal-frame (--log), some of them failing, two under
hostile serials and one at a hostile station; the page made of that file is
opened in headless Chromium (driven by Selenium, network off) and everything
it shows is held against Python's own SQL on the same file: the cameras'
table, its sorting and filters, the histograms' counts and limit lines, the
trends' points, the readout, a camera's runs, a pick of the runs.

Usage: history_page_test.py THERMAL_FRAME WORK_DIRECTORY
Exit status 77 (skipped) when Chromium, its driver, Selenium or NumPy is
missing.
"""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

import page_layout

try:
    import numpy as np
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
except ImportError:
    webdriver = None

HOSTILE = ("<img src=x onerror=alert(1)>", "'; DROP TABLE runs; --")
STATION = "</script><script>alert(2)</script>"
LIMITS = {"noise.median": {"max": 3}, "mean": {"min": 995, "max": 1010}}

# Each camera's runs, in the order they are logged: (station, the frames'
# alternation around their level, the level). The noise's median is the
# alternation times the square root of two: above 3 (an alternation of 3 or
# more) fails, and so does a level below 995 or above 1010.
RUNS = [
    ("SN01", "st1", 1, 1000), ("SN02", "st1", 2, 1002), ("SN03", "st2", 3, 1000),
    ("SN04", "st2", 1, 1004), ("SN05", "st1", 2, 990), ("SN06", "st2", 1, 1006),
    ("SN07", "st1", 2, 1001), ("SN08", "st2", 4, 1003), ("SN09", "st1", 1, 1008),
    (HOSTILE[0], STATION, 1, 1005), (HOSTILE[1], "st2", 5, 1000),
    # Second runs: SN03 passes now, SN04 fails now, SN01 still passes.
    ("SN03", "st1", 1, 1002), ("SN04", "st2", 3, 1004), ("SN01", "st2", 2, 1003),
    ("SN03", "st2", 2, 1001), ("SN10", "st1", 1, 1000),
]
# SN10's run is logged without limits: no verdict, nothing failed.
UNJUDGED = "SN10"


def recording(path, alternation, level):
    """Six frames of 16x12, each pixel alternating by `alternation` around
    `level` (and one count more on every other pixel)."""
    k, y, x = np.indices((6, 12, 16))
    frames = level + np.where(k % 2 == 0, alternation, -alternation) + (x + y) % 2
    np.save(path, frames.astype("<u2"))


class Page(unittest.TestCase):
    program = work = None

    @classmethod
    def setUpClass(cls):
        cls.database = os.path.join(cls.work, "results.db")
        cls.page = os.path.join(cls.work, "history.html")
        cls.make_history()
        cls.sql = sqlite3.connect(cls.database)

        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--window-size=1280,900",
                     "--user-data-dir=" + tempfile.mkdtemp(dir=cls.work)):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.browser = webdriver.Chrome(service=Service(shutil.which("chromedriver")),
                                       options=options)
        cls.browser.set_network_conditions(offline=True, latency=0, download_throughput=0,
                                           upload_throughput=0)

    @classmethod
    def thermal_frame(cls, *args):
        """thermal-frame run in the work folder: its exit status."""
        run = subprocess.run([cls.program, *args], cwd=cls.work, capture_output=True, text=True)
        assert run.returncode in (0, 1), run.stderr
        return run.returncode

    @classmethod
    def make_history(cls):
        """Each recording judged and logged in turn, then the page of them
        all."""
        with open(os.path.join(cls.work, "limits.json"), "w") as f:
            json.dump(LIMITS, f)
        for k, (camera, station, alternation, level) in enumerate(RUNS):
            name = "rec%d.npy" % k
            recording(os.path.join(cls.work, name), alternation, level)
            judged = ["--limits", "limits.json"] if camera != UNJUDGED else []
            cls.thermal_frame(name, *judged, "--log", "results.db", "--camera", camera,
                              "--station", station)
        assert cls.thermal_frame("--history", "results.db", "--limits", "limits.json",
                                 "--html", "history.html") == 0

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.sql.close()

    def setUp(self):
        self.viewport(1280, 900)
        self.browser.get("file://" + self.page)

    def tearDown(self):
        # Whatever a test did, the page logged no error, asked for nothing
        # and raised no alert.
        errors = [e for e in self.browser.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        self.assertEqual(self.script("return performance.getEntriesByType('resource').length;"),
                         0)
        with self.assertRaises(NoAlertPresentException):
            self.browser.switch_to.alert.text

    # What the database says, asked in SQL.

    def query(self, sql, *params):
        return self.sql.execute(sql, params).fetchall()

    def last_runs(self):
        """Each camera's last run (by time, then id): {camera: (id, time,
        station, verdict, failed, runs)}, the verdict 'none' and failed ''
        where the run was not judged."""
        rows = self.query(
            "SELECT r.camera, r.id, r.time, r.station, coalesce(r.verdict, 'none'),"
            " coalesce(r.failed, ''),"
            " (SELECT count(*) FROM runs n WHERE n.camera = r.camera) FROM runs r"
            " WHERE r.id = (SELECT l.id FROM runs l WHERE l.camera = r.camera"
            "               ORDER BY l.time DESC, l.id DESC LIMIT 1)")
        return {row[0]: row[1:] for row in rows}

    def failed_of(self, run):
        (failed,) = self.query("SELECT failed FROM runs WHERE id = ?", run)[0]
        return (failed or "").split()

    # The page.

    def script(self, code, *args):
        return self.browser.execute_script(code, *args)

    def viewport(self, width, height):
        self.browser.execute_cdp_cmd(
            "Emulation.setDeviceMetricsOverride",
            {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def elements(self, css):
        return self.browser.find_elements(By.CSS_SELECTOR, css)

    def camera_rows(self, shown_only=True):
        """The cameras' table as shown: [(camera, cells' text)], in order."""
        return self.script(
            "return Array.from(document.querySelectorAll('#cameras tbody tr'))"
            ".filter((r) => !arguments[0] || !r.hidden)"
            ".map((r) => [r.dataset.camera, Array.from(r.cells, (c) => c.textContent)]);",
            shown_only)

    def heading(self, key):
        return self.elements('#cameras th[data-key="%s"]' % key)[0]

    def figure(self, path):
        return '.figure[data-figure="%s"]' % path

    def test_every_camera_with_its_last_run(self):
        last = self.last_runs()
        rows = self.camera_rows()
        self.assertEqual([camera for camera, _ in rows], sorted(last))
        self.assertEqual(len(last), 12)
        for camera, cells in rows:
            run, time, station, verdict, failed, runs = last[camera]
            # Camera, runs, last run, time, station, verdict, failed, and
            # the verdict against the limits given to --history, judged
            # here from the run's figures.
            figures = dict(self.query("SELECT path, value FROM figures WHERE run = ?", run))
            now = "PASS" if all(bounds.get("min", -1e300) <= figures[path] <= bounds.get("max", 1e300)
                                for path, bounds in LIMITS.items()) else "FAIL"
            self.assertEqual(cells, [camera, str(runs), str(run), time, station, verdict, failed,
                                     now])
            if camera != UNJUDGED:
                self.assertEqual(now, verdict)
        # The failures are marked: their verdict in the failure's colour.
        colours = self.script(
            "return Array.from(document.querySelectorAll('#cameras tbody tr'), (r) =>"
            " [r.dataset.camera, getComputedStyle(r.cells[5]).color]);")
        fail = {colour for camera, colour in colours if last[camera][3] == "FAIL"}
        ok = {colour for camera, colour in colours if last[camera][3] == "PASS"}
        self.assertEqual(len(fail), 1)
        self.assertEqual(len(ok), 1)
        self.assertNotEqual(fail, ok)

    def test_sorting_by_each_column(self):
        last = self.last_runs()
        # The table's order against Python's, ties in the serials' order
        # either way (Python's sort keeps ties in place when reversed too).
        keys = {"camera": lambda c: c, "runs": lambda c: last[c][5], "run": lambda c: last[c][0],
                "time": lambda c: last[c][1], "station": lambda c: last[c][2],
                "verdict": lambda c: last[c][3], "failed": lambda c: last[c][4]}
        for key, value in keys.items():
            for reverse in (False, True):
                if not (key == "camera" and not reverse):
                    self.heading(key).click()
                expected = sorted(sorted(last), key=value, reverse=reverse)
                self.assertEqual([c for c, _ in self.camera_rows()], expected, (key, reverse))
                self.assertEqual(self.heading(key).get_attribute("aria-sort"),
                                 "descending" if reverse else "ascending")

    def test_filters_by_verdict_and_serial(self):
        last = self.last_runs()
        for verdict in ("FAIL", "PASS", "none", ""):
            self.script("const s = document.getElementById('verdict-filter'); s.value = arguments[0];"
                        "s.dispatchEvent(new Event('change'));", verdict)
            self.assertEqual([c for c, _ in self.camera_rows()],
                             sorted(c for c in last if not verdict or last[c][3] == verdict))
        serial = self.elements("#serial-filter")[0]
        for text in ("sn0", "DROP", "SN03"):
            serial.clear()
            serial.send_keys(text)
            self.assertEqual([c for c, _ in self.camera_rows()],
                             sorted(c for c in last if text.lower() in c.lower()))
        self.assertEqual(self.elements("#camera-count")[0].text, "1 of %d cameras" % len(last))

    def bars(self, path):
        return self.script(
            "return Array.from(document.querySelectorAll(arguments[0] + ' rect.bar'), (b) =>"
            " [Number(b.dataset.count), Number(b.dataset.low), Number(b.dataset.high),"
            "  Number(b.getAttribute('x')), b.classList.contains('outside')]);",
            self.figure(path) + " .histogram")

    def test_histograms_count_the_last_runs(self):
        last = self.last_runs()
        for path, bounds in LIMITS.items():
            values = [v for (v,) in self.query(
                "SELECT value FROM figures WHERE path = ? AND run IN (%s)"
                % ",".join(str(row[0]) for row in last.values()), path)]
            bars = self.bars(path)
            self.assertEqual(sum(b[0] for b in bars), len(last), path)
            # Each bar counts the cameras whose value lies in its bin.
            for k, (count, low, high, _, _) in enumerate(bars):
                inside = [v for v in values
                          if low <= v < high or (k == len(bars) - 1 and v == high)]
                self.assertEqual(count, len(inside), (path, low, high))
            # Each limit a line where its value falls on the bars' scale, the
            # bars beyond it marked.
            width = float(self.elements(self.figure(path) + " .histogram")[0].get_attribute("width"))
            lo, hi = bars[0][1], bars[-1][2]
            for side, value in bounds.items():
                for plot in ("histogram", "trend"):
                    lines = self.elements("%s .%s line.limit[data-limit=%s]"
                                          % (self.figure(path), plot, side))
                    self.assertEqual(len(lines), 1, (path, plot, side))
                    self.assertEqual(float(lines[0].get_attribute("data-value")), value)
                x = float(self.elements("%s .histogram line.limit[data-limit=%s]"
                                        % (self.figure(path), side))[0].get_attribute("x1"))
                self.assertAlmostEqual(x, (value - lo) / (hi - lo) * width, delta=0.5)
            for _, low, high, _, outside in bars:
                middle = (low + high) / 2
                self.assertEqual(outside, middle < bounds.get("min", -1e300)
                                 or middle > bounds.get("max", 1e300))

    def points(self, path):
        return {int(p.get_attribute("data-run")): p
                for p in self.elements(self.figure(path) + " circle.point")}

    def test_trend_a_point_a_run_failures_coloured(self):
        for path in LIMITS:
            points = self.points(path)
            runs = dict(self.query("SELECT run, value FROM figures WHERE path = ?", path))
            self.assertEqual(sorted(points), sorted(runs))
            self.assertEqual(len(points), len(RUNS))
            fills = {}
            for run, point in points.items():
                failed = path in self.failed_of(run)
                self.assertEqual("fail" in point.get_attribute("class").split(), failed, run)
                fills.setdefault(failed, set()).add(point.value_of_css_property("fill"))
            # Both kinds here, each in a colour of its own.
            self.assertEqual(len(fills[True]), 1)
            self.assertEqual(len(fills[False]), 1)
            self.assertNotEqual(fills[True], fills[False])
            # Later runs further right.
            times = self.query("SELECT id FROM runs ORDER BY time, id")
            xs = [float(points[run].get_attribute("cx")) for (run,) in times]
            self.assertEqual(xs, sorted(xs))

    def test_readout_names_the_run_under_the_pointer(self):
        path = "noise.median"
        runs = {run: (camera, time, value) for run, camera, time, value in self.query(
            "SELECT r.id, r.camera, r.time, f.value FROM runs r JOIN figures f ON f.run = r.id"
            " WHERE f.path = ?", path)}
        readout = self.elements(self.figure(path) + " .readout")[0]
        for run in (runs_failing(self, path)[0], min(runs)):
            point = self.points(path)[run]
            ActionChains(self.browser).move_to_element(point).perform()
            camera, time, value = runs[run]
            text = "%s, %s, run %d: %.10g" % (camera, time, run, value)
            if path in self.failed_of(run):
                text += " (failed)"
            self.assertEqual(readout.text, text)
        # Off the plot, nothing.
        ActionChains(self.browser).move_to_element(self.elements("#title")[0]).perform()
        self.assertEqual(readout.text, "")

    def test_a_click_lists_a_cameras_runs(self):
        for camera in ("SN03", "SN01", HOSTILE[0], HOSTILE[1]):
            row = [r for r in self.elements("#cameras tbody tr")
                   if r.get_attribute("data-camera") == camera][0]
            row.click()
            expected = self.query("SELECT id, time, station, verdict, failed FROM runs"
                                  " WHERE camera = ? ORDER BY time DESC, id DESC", camera)
            shown = self.script(
                "return Array.from(document.querySelectorAll('#runs tbody tr'), (r) =>"
                " Array.from(r.cells, (c) => c.textContent));")
            self.assertEqual(shown, [[str(i), t, s, v, f] for i, t, s, v, f in expected])
            self.assertEqual(self.elements("#camera-runs-title")[0].text, "Runs of " + camera)
            # Its points are marked in the trends, and only its.
            marked = {int(p.get_attribute("data-run"))
                      for p in self.elements(self.figure("noise.median") + " circle.chosen")}
            self.assertEqual(marked, {i for i, *_ in expected})
        # A point's click shows its camera's runs.
        run = runs_failing(self, "noise.median")[0]
        ActionChains(self.browser).move_to_element(self.points("noise.median")[run]).click().perform()
        (camera,) = self.query("SELECT camera FROM runs WHERE id = ?", run)[0]
        self.assertEqual(self.elements("#camera-runs")[0].get_attribute("data-camera"), camera)

    def test_hostile_serials_and_stations_are_text(self):
        # Stored as given, the database whole...
        self.assertEqual(sorted(c for (c,) in self.query(
            "SELECT DISTINCT camera FROM runs WHERE camera IN (?, ?)", *HOSTILE)), sorted(HOSTILE))
        # ... and shown as text: no element made of them anywhere.
        self.assertEqual(self.script("return document.querySelectorAll('img').length;"), 0)
        self.assertEqual(self.script("return document.scripts.length;"), 1)
        cells = dict(self.camera_rows())
        for serial in HOSTILE:
            self.assertEqual(cells[serial][0], serial)
        self.assertEqual(cells[HOSTILE[0]][4], STATION)
        self.assertIn(HOSTILE[0], self.elements("#cameras tbody")[0].text)

    def test_a_pick_shows_its_runs_alone(self):
        # The runs at st2 from run 6's time on, without limits: no column
        # judging them again.
        (since,) = self.query("SELECT time FROM runs WHERE id = 6")[0]
        self.assertEqual(self.thermal_frame("--history", "results.db", "--station", "st2",
                                            "--since", since, "--html", "st2.html"), 0)
        self.browser.get("file://" + os.path.join(self.work, "st2.html"))
        picked = self.query("SELECT id, camera, time, verdict, coalesce(failed, '') FROM runs"
                            " WHERE station = 'st2' AND time >= ? ORDER BY time, id", since)
        cameras = sorted({camera for _, camera, *_ in picked})
        self.assertEqual(self.elements("#summary")[0].text, "%d runs of %d cameras: station st2, since %s"
                         % (len(picked), len(cameras), since))
        last = {camera: (run, time, verdict or "none", failed)
                for run, camera, time, verdict, failed in picked}
        self.assertEqual(self.camera_rows(), [
            [camera, [camera, str(sum(c == camera for _, c, *_ in picked)), str(last[camera][0]),
                      last[camera][1], "st2", last[camera][2], last[camera][3]]]
            for camera in cameras])
        self.assertEqual(sorted(self.points("noise.median")), [run for run, *_ in picked])

    def test_everything_in_view_and_still(self):
        """At 1280x900 and 1024x768 the filters, the cameras' table and the
        first figure's plots and readout are in view, apart, without a
        sideways scroll bar; pointing at the plots moves none of them."""
        first = self.figure("noise.median")
        parts = ("title", "verdict-filter", "serial-filter", "camera-count", "cameras-box",
                 "figure-filter", first + " h3", first + " .histogram", first + " .trend",
                 first + " .readout")
        for width, height in ((1280, 900), (1024, 768)):
            self.viewport(width, height)
            self.browser.get("file://" + self.page)
            boxes = page_layout.in_window(self, self.browser, parts)
            page_layout.apart(self, boxes)
            self.assertEqual(page_layout.scrolls(self.browser)[0], 0, width)
            readout = self.elements(first + " .readout")[0]
            for point in list(self.points("noise.median").values())[:3]:
                ActionChains(self.browser).move_to_element(point).perform()
                self.assertNotEqual(readout.text, "")
                self.assertEqual(page_layout.in_window(self, self.browser, parts), boxes, width)
            ActionChains(self.browser).move_to_element(self.elements(first + " .histogram")[0]
                                                       ).perform()
            self.assertEqual(page_layout.in_window(self, self.browser, parts), boxes, width)

    def test_readable_without_scrolling_sideways(self):
        for width, height in ((1280, 900), (1024, 768)):
            self.viewport(width, height)
            self.browser.get("file://" + self.page)
            self.assertLessEqual(self.script("return document.documentElement.scrollWidth;"), width)
            # Nor does the cameras' table scroll sideways in its box.
            self.assertLessEqual(*self.script("const b = document.getElementById('cameras-box');"
                                              "return [b.scrollWidth, b.clientWidth];"))
            # The table and the first figure's plots within the window's width.
            for css in ("#cameras", self.figure("noise.median") + " .histogram",
                        self.figure("noise.median") + " .trend"):
                box = self.elements(css)[0].rect
                self.assertLessEqual(box["x"] + box["width"], width, (css, width))
            if width == 1280:
                # The picture docs/history.md shows: a camera's runs listed,
                # a run read off a trend.
                [row for row in self.elements("#cameras tbody tr")
                 if row.get_attribute("data-camera") == "SN03"][0].click()
                ActionChains(self.browser).move_to_element(
                    self.points("noise.median")[runs_failing(self, "noise.median")[0]]).perform()
                self.browser.save_screenshot(os.path.join(self.work, "history-page.png"))


def runs_failing(test, path):
    return [run for (run,) in test.query("SELECT id FROM runs ORDER BY id")
            if path in test.failed_of(run)]


def main():
    if webdriver is None or not shutil.which("chromium") or not shutil.which("chromedriver"):
        print("skipped: Debian's chromium, chromium-driver, python3-selenium and python3-numpy "
              "are needed")
        return 77
    Page.program, Page.work = os.path.abspath(sys.argv[1]), sys.argv[2]
    shutil.rmtree(Page.work, ignore_errors=True)
    os.makedirs(Page.work)
    result = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
