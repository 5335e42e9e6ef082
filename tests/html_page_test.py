"""thermal-frame --html in a real browser: headless Chromium, driven by
Selenium, opens the page from file:// with the network off, points at known
pixels and reads them back, changes the palette and checks the canvas,
steps through a recording, measures a box, plots spots over time, counts the
histogram (all against NumPy's figures), marks the defect map where the
report puts it, plots a slanted edge's MTF with its box, and checks that the page asked for nothing and logged no
error.

Usage: html_page_test.py THERMAL_FRAME WORK_DIRECTORY
Exit status 77 (skipped) when Chromium, its driver, Selenium or NumPy is
missing.
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import page_layout

try:
    import numpy as np
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    webdriver = None

WIDTH, HEIGHT, ZOOM = 160, 120, 3
COLDEST, HOTTEST, MIDDLE = (7, 3), (9, 100), (0, 0)

# The palettes' ends, written out: a page whose palette drifted from the
# PNG's must not pass.
PALETTE_ENDS = {
    "inferno": ((0, 0, 4), (252, 255, 164)),
    "iron": ((0, 0, 0), (255, 255, 255)),
    "gray": ((0, 0, 0), (255, 255, 255)),
}


def sample(x, y, frame=0):
    """The fixture: 1000 but a cold (400) and a hot (1600) pixel; in a
    recording, frame k adds 10 * k to (20, 30)."""
    if (x, y) == COLDEST:
        return 400
    if (x, y) == HOTTEST:
        return 1600
    return 1000 + (10 * frame if (x, y) == (20, 30) else 0)


def ramp():
    """Four frames of 160x120 whose every pixel differs from its neighbours
    and from frame to frame, with ties for the first minimum and maximum."""
    k, y, x = np.indices((4, HEIGHT, WIDTH))
    return (900 + (7 * x + 13 * y + 29 * k) % 101 * 3 - 2 * k).astype("<i4")


def faults():
    """Ten frames of 40x30 of 1000 and a temporal noise of up to 2, with one
    pixel of each class: stuck, noisy, hot, cold, and a cold column and a hot
    row: frames enough to judge each class."""
    k, y, x = np.indices((10, 30, 40))
    frames = 1000 + (7 * x + 11 * y + 3 * k) % 5 - 2
    frames[:, 5, 5] = 1000
    frames[:, 8, 30] += np.where(np.arange(10) % 2 == 0, 60, -60)
    frames[:, 20, 12] += 300
    frames[:, 22, 25] -= 300
    frames[:, :, 18] -= 300
    frames[:, 14, :] += 300
    return frames.astype("<i4")


def blackbody(degrees):
    """Four frames of 40x30 of a blackbody at `degrees` (20 or 40): 40 raw
    counts a degree, but (8, 8) at 39.5, (30, 20) at 40.5 and (5, 25) not
    responding at all; each pixel alternating 4 counts above and below its
    mean."""
    counts = np.full((30, 40), 40.0)
    counts[8, 8], counts[20, 30], counts[25, 5] = 39.5, 40.5, 0
    alternating = np.where(np.arange(4) % 2 == 0, 4, -4)[:, None, None]
    return (1000 + counts * degrees + alternating).astype("<u2")


def spike():
    """Four frames of 40x30, each pixel alternating by 1 to 3 around its own
    level, but (5, 5) by 400 (one noisy pixel) and (30, 20) 5000 above the
    rest (one hot pixel)."""
    k, y, x = np.indices((4, 30, 40))
    amplitude = 1 + (x + y) % 3
    amplitude[:, 5, 5] = 400
    frames = 1000 + (7 * x + 3 * y) % 50 + np.where(k % 2 == 0, amplitude, -amplitude)
    frames[:, 20, 30] += 5000
    return frames.astype("<i4")


def write_fixtures(work):
    samples = lambda k: [sample(i % WIDTH, i // WIDTH, k) for i in range(WIDTH * HEIGHT)]
    with open(os.path.join(work, "dump.bin"), "wb") as f:
        f.write(struct.pack("<%di" % (WIDTH * HEIGHT), *samples(0)))
    header = "{'descr': '<i4', 'fortran_order': False, 'shape': (3, %d, %d), }" % (HEIGHT, WIDTH)
    header = header.ljust(128 - 10 - 1) + "\n"
    with open(os.path.join(work, "rec.npy"), "wb") as f:
        f.write(b"\x93NUMPY\x01\x00" + struct.pack("<H", len(header)) + header.encode())
        for k in range(3):
            f.write(struct.pack("<%di" % (WIDTH * HEIGHT), *samples(k)))
    for name, frames in (("ramp", ramp()), ("faults", faults()), ("spike", spike()), ("cold", blackbody(20)),
                         ("hot", blackbody(40))):
        np.save(os.path.join(work, name + ".npy"), frames)
    # A correction table for rec.npy: gain 0.5 and offset 3.25 everywhere,
    # (20, 30), the pixel that changes from frame to frame, masked.
    table = np.zeros((3, HEIGHT, WIDTH))
    table[0], table[1], table[2, 30, 20] = 0.5, 3.25, 1
    np.save(os.path.join(work, "table.npy"), table)


class Page(unittest.TestCase):
    program = work = None

    @classmethod
    def setUpClass(cls):
        write_fixtures(cls.work)
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--window-size=1400,1000",
                     "--user-data-dir=" + tempfile.mkdtemp(dir=cls.work)):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.browser = webdriver.Chrome(service=Service(shutil.which("chromedriver")),
                                       options=options)
        cls.browser.set_network_conditions(offline=True, latency=0, download_throughput=0,
                                           upload_throughput=0)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def tearDown(self):
        # Whatever a test did, the page logged no error and asked for nothing.
        errors = [e for e in self.browser.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        self.assertEqual(self.requests(), [])

    def open(self, name, *options, zoom=ZOOM, status=0):
        page = os.path.join(self.work, name + ".html")
        run = subprocess.run([self.program, name, "--html", page, "--zoom", str(zoom),
                              "--scale", "0.001", "--unit", "C", *options],
                             cwd=self.work, capture_output=True, text=True)
        self.assertEqual(run.returncode, status, run.stderr)
        self.browser.get("file://" + page)
        self.canvas = self.browser.find_element(By.ID, "frame")
        self.width, self.height = self.browser.execute_script("return [DATA.width, DATA.height];")
        self.zoom = zoom

    def offset(self, x, y):
        return page_layout.offset(self.zoom, self.width, self.height, x, y)

    def point_at(self, x, y):
        ActionChains(self.browser).move_to_element_with_offset(self.canvas,
                                                               *self.offset(x, y)).perform()
        return self.exact("readout")

    def exact(self, name):
        """What an element shows, as its title gives it: the exact value."""
        return self.browser.find_element(By.ID, name).get_attribute("title")

    def element(self, css):
        return self.browser.find_element(By.CSS_SELECTOR, css)

    def set_value(self, css, value):
        self.browser.execute_script(
            "arguments[0].value = arguments[1];"
            "arguments[0].dispatchEvent(new Event(arguments[0].tagName === 'SELECT' ? 'change' "
            ": 'input'));", self.element(css), value)

    def drag(self, start, end):
        ActionChains(self.browser).move_to_element_with_offset(
            self.canvas, *self.offset(*start)).click_and_hold().move_to_element_with_offset(
            self.canvas, *self.offset(*end)).release().perform()

    def click(self, x, y):
        ActionChains(self.browser).move_to_element_with_offset(
            self.canvas, *self.offset(x, y)).click().perform()

    def keys(self, *keys):
        ActionChains(self.browser).send_keys(*keys).perform()

    def colour_at(self, x, y):
        return tuple(self.browser.execute_script(
            "return Array.from(document.getElementById('frame').getContext('2d')"
            ".getImageData(arguments[0], arguments[1], 1, 1).data.slice(0, 3));",
            x * ZOOM + ZOOM // 2, y * ZOOM + ZOOM // 2))

    def requests(self):
        return self.browser.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name);")

    def test_readout_under_the_pointer(self):
        self.open("dump.bin")
        for (x, y), text in ((COLDEST, "(7, 3) 0.4 C"), (HOTTEST, "(9, 100) 1.6 C"),
                             (MIDDLE, "(0, 0) 1 C")):
            self.assertEqual(self.point_at(x, y), text)
        self.assertEqual(self.requests(), [])

    def test_unit_text_cannot_break_the_script(self):
        self.open("dump.bin", "--unit", "<!--<script>")
        self.assertEqual(self.point_at(*HOTTEST), "(9, 100) 1.6 <!--<script>")

    def test_palettes_follow_the_select(self):
        self.open("dump.bin")
        for name, (cold, hot) in PALETTE_ENDS.items():
            Select(self.browser.find_element(By.ID, "colormap")).select_by_value(name)
            self.assertEqual(self.colour_at(*COLDEST), cold, name)
            self.assertEqual(self.colour_at(*HOTTEST), hot, name)

    def test_frames_of_a_recording(self):
        self.open("rec.npy")
        # Temperatures within 16 bits of their lowest go in as 16 bits above
        # it, each frame in its own element.
        self.assertEqual(self.browser.execute_script(
            "return [DATA.dtype, DATA.frameBase, document.querySelectorAll('script.frame').length];"),
            ["<u2", 400, 3])
        index = self.browser.find_element(By.ID, "frame-index")
        for frame, text in ((0, "(20, 30) 1 C"), (2, "(20, 30) 1.02 C")):
            self.browser.execute_script(
                "arguments[0].value = arguments[1];"
                "arguments[0].dispatchEvent(new Event('input'));", index, frame)
            self.assertEqual(self.point_at(20, 30), text)
        self.assertEqual(self.requests(), [])

    def test_frames_in_the_bytes_their_values_need(self):
        # Temperatures beyond 16 bits stay 32-bit, those within go in as 16
        # bits above their lowest (negative here), corrected frames as
        # doubles: the readout and each spot's values over the frames, read
        # a sample at a time, are the file's in every case.
        k, y, x = np.indices((3, 30, 40))
        narrow = (-20000 + 97 * x + 31 * y + 7 * k).astype("<i4")
        wide = narrow.copy()
        wide[1, 2, 3] = 100000
        np.save(os.path.join(self.work, "narrow.npy"), narrow)
        np.save(os.path.join(self.work, "wide.npy"), wide)
        for name, frames, dtype in (("narrow.npy", narrow, "<u2"), ("wide.npy", wide, "<i4")):
            self.open(name, zoom=8)
            self.assertEqual(self.browser.execute_script("return DATA.dtype;"), dtype)
            self.set_value("#view", "frame")
            for (px, py) in ((3, 2), (39, 29), (0, 0)):
                self.click(px, py)
            for frame in (0, 1):
                self.set_value("#frame-index", frame)
                self.assertEqual(self.point_at(3, 2), "(3, 2) %.10g C" % (frames[frame, 2, 3] * 0.001))
            for s, (px, py) in enumerate(((3, 2), (39, 29), (0, 0))):
                values = self.element('#spot-plot [data-spot="%d"]' % s).get_attribute("data-values")
                self.assertEqual(values, ",".join("%.10g" % v for v in frames[:, py, px] * 0.001))

    def test_corrected_frames_as_the_table_makes_them(self):
        # Doubles, not the file's whole numbers: 1000 * 0.5 + 3.25, and the
        # masked pixel its neighbours' mean in every frame.
        self.open("rec.npy", "--nuc", "table.npy")
        for frame in (0, 2):
            self.set_value("#frame-index", frame)
            self.assertEqual(self.point_at(0, 0), "(0, 0) 0.50325 C")
            self.assertEqual(self.point_at(20, 30), "(20, 30) 0.50325 C")
            self.assertEqual(self.point_at(*HOTTEST), "(9, 100) 0.80325 C")
        # Each frame's sample of a spot, from the doubles.
        self.click(*HOTTEST)
        self.assertEqual(self.element('#spot-plot [data-spot="0"]').get_attribute("data-values"),
                         "0.80325,0.80325,0.80325")

    def test_a_box_gives_numpys_figures(self):
        self.open("ramp.npy")
        frames = ramp() * 0.001
        # The corners in either order; the frame, another frame, the mean.
        for start, end, view, frame, plane in (
                ((30, 40), (10, 20), "frame", 0, frames[0]),
                ((10, 20), (30, 40), "frame", 2, frames[2]),
                ((159, 0), (120, 119), "mean", 0, ramp().mean(axis=0) * 0.001)):
            self.set_value("#frame-index", frame)
            self.set_value("#view", view)
            self.drag(start, end)
            x0, x1 = sorted((start[0], end[0]))
            y0, y1 = sorted((start[1], end[1]))
            box = plane[y0:y1 + 1, x0:x1 + 1]
            low, high = box.argmin(), box.argmax()  # the first of each, in row order
            at = lambda i: (x0 + i % box.shape[1], y0 + i // box.shape[1])
            figures = {"x0": x0, "y0": y0, "x1": x1, "y1": y1, "count": box.size,
                       "min": box.min(), "max": box.max(), "mean": box.mean(), "stddev": box.std()}
            stats = self.element("#roi-stats")
            for key, value in figures.items():
                self.assertEqual(stats.get_attribute("data-" + key), "%.10g" % value, (view, key))
            self.assertIn("min %.10g C at (%d, %d)" % (box.min(), *at(low)), stats.get_attribute("title"))
            self.assertIn("max %.10g C at (%d, %d)" % (box.max(), *at(high)), stats.get_attribute("title"))
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "#spots li"), [],
                         "a drag pins no spot")
        # Stepping to another frame measures the same box in it.
        self.set_value("#frame-index", 3)
        self.assertEqual(self.element("#roi-stats").get_attribute("data-mean"),
                         "%.10g" % frames[3, 0:120, 120:160].mean())
        self.keys(Keys.ESCAPE)
        self.assertEqual(self.element("#roi-stats").text, "")
        self.assertIsNone(self.element("#roi-stats").get_attribute("data-count"))

    def test_histogram_counts_as_numpy(self):
        self.open("ramp.npy")
        frames = ramp() * 0.001
        bins = lambda values, low, high: np.histogram(np.clip(values, low, high), 64,
                                                      (low, high))[0].tolist()
        shown = lambda: (float(self.element("#range-low").get_attribute("value")),
                         float(self.element("#range-high").get_attribute("value")),
                         [int(n) for n in self.element("#histogram").get_attribute(
                             "data-counts").split(",")])
        # The plane's own range, or a narrower one: what is beyond it in the end bins.
        for view, frame, plane, given in (
                ("frame", 0, frames[0], None), ("frame", 1, frames[1], ("0.95", "1.1")),
                ("mean", 0, ramp().mean(axis=0) * 0.001, None),
                ("noise", 0, ramp().std(axis=0) * 0.001, ("0", "0.05"))):
            self.set_value("#frame-index", frame)
            self.set_value("#view", view)
            if given:
                self.set_value("#range-low", given[0])
                self.set_value("#range-high", given[1])
            low, high, counts = shown()
            self.assertEqual(counts, bins(plane, low, high), (view, frame, given))
        # A click on a bar leaves the range; a drag from bin 10 to bin 20
        # makes the range their outer edges; a double click goes back to
        # the auto range.
        self.set_value("#view", "frame")
        self.set_value("#range-low", "0.9")
        self.set_value("#range-high", "1.22")
        histogram = self.element("#histogram")
        width = int(histogram.get_attribute("width"))
        at_bin = lambda k: (int((k + 0.5) * width / 64) - width // 2, -10)
        ActionChains(self.browser).move_to_element_with_offset(histogram, *at_bin(10)).click(
        ).perform()
        self.assertEqual(shown()[:2], (0.9, 1.22))
        edges = np.histogram_bin_edges([], 64, (0.9, 1.22))
        counts = bins(frames[0], 0.9, 1.22)
        # Pointing gives the bin's edges and count.
        self.assertEqual(self.exact("histogram-readout"),
                         "%.10g C to %.10g C: %d" % (edges[10], edges[11], counts[10]))
        ActionChains(self.browser).move_to_element_with_offset(histogram, *at_bin(10)).click_and_hold(
        ).move_to_element_with_offset(histogram, *at_bin(20)).release().perform()
        low, high, counts = shown()
        self.assertEqual(("%.10g" % low, "%.10g" % high), ("%.10g" % edges[10], "%.10g" % edges[21]))
        self.assertEqual(counts, bins(frames[0], low, high))
        # The axis: the range's ends and middle, in the unit.
        labels = self.browser.find_elements(By.CSS_SELECTOR, "#histogram text:not(.count)")
        self.assertEqual([t.get_attribute("data-value") for t in labels],
                         ["%.10g" % v for v in (low, (low + high) / 2, high)])
        # Shown to the decimal that tells a bin from the next, the noise's
        # (a tenth of a degree) being too coarse.
        digits = -int(np.floor(np.log10((high - low) / 64)))
        self.assertEqual([t.text for t in labels],
                         ["%.*f \u00b0C" % (digits, v) for v in (low, (low + high) / 2, high)])
        # The count axis: round counts, each at its bar height.
        most = max(counts)
        for tick in self.browser.find_elements(By.CSS_SELECTOR, "#histogram text.count"):
            c = int(tick.text)
            self.assertIn(str(c)[0], "125")
            self.assertTrue(set(str(c)[1:]) <= {"0"}, c)
            self.assertLessEqual(c, most)
            self.assertAlmostEqual(float(tick.get_attribute("y")) - 10, 56 - 56 * c / most, places=6)
        # The share beyond the range is drawn apart, in the end bins.
        outside = self.browser.find_elements(By.CSS_SELECTOR, "#histogram rect.outside")
        self.assertEqual(len(outside), 2)
        # The count scale, linear or logarithmic: the bars' heights follow.
        heights = lambda: [float(r.get_attribute("height")) for r in self.browser.find_elements(
            By.CSS_SELECTOR, "#histogram rect:not(.outside)")][:64]
        linear = heights()
        self.element("#histogram-log").click()
        logarithmic = heights()
        self.assertEqual(self.element("#histogram").get_attribute("data-counts"),
                         ",".join(map(str, counts)))
        most = max(counts)
        for k, n in enumerate(counts):
            self.assertAlmostEqual(linear[k], 56 * n / most, places=6)
            self.assertAlmostEqual(logarithmic[k], 56 * np.log1p(n) / np.log1p(most), places=6,
                                   msg=(k, n, most, counts))
        self.element("#histogram-log").click()
        ActionChains(self.browser).double_click(histogram).perform()
        values = np.sort(frames[0].ravel())
        self.assertEqual(shown()[:2], tuple(float("%.10g" % np.percentile(values, p))
                                            for p in (0.5, 99.5)))

    def test_numbers_as_the_report_formats_them(self):
        # C's "%.10g" (Python's is the same): ties to even on the double's
        # exact value, exponents of two digits at least, no trailing zeros.
        self.open("dump.bin")
        values = [2 ** -15, 2000000000.5, 2000000001.5, 9999999999.5, 0.5, 2.5, 1e10, 1e-5,
                  1.00000000005, 0.0001234567891, -0.000123, 123456789012.0, 0.1 + 0.2,
                  63.52925, 0.40539573008, -2 ** -20, 1e300, 5e-324, 1.5e-5, 123.456]
        values += list(np.random.default_rng(7).normal(0, 1e4, 40))
        shown = self.browser.execute_script("return arguments[0].map(format);", values)
        self.assertEqual(shown, ["%.10g" % v for v in values])
        # The range boxes say the range in the same form.
        self.assertEqual(self.element("#range-low").get_attribute("value"), "0.4")
        self.assertEqual(self.element("#range-high").get_attribute("value"), "1.6")

    def test_numbers_as_people_read_them(self):
        """Values to the data's precision, in °C; a noise in mK; counts
        whole; the exact value the element's title."""
        k, y, x = np.indices((4, 30, 40))
        # 25 C and a step of 1 mK a column, each pixel 24 mK above and below
        # it in turn: a noise of 24 mK times the root of two, 33.9 mK.
        np.save(os.path.join(self.work, "warm.npy"),
                (25000 + x + np.where(k % 2 == 0, 24, -24)).astype("<u2"))
        cases = (
            # file, options, pixel, view, shown, exact
            ("warm.npy", (), (7, 3), "frame", "(7, 3) 25.03 \u00b0C", "(7, 3) 25.031 C"),
            ("warm.npy", (), (7, 3), "mean", "(7, 3) 25.01 \u00b0C", "(7, 3) 25.007 C"),
            ("warm.npy", (), (7, 3), "noise", "(7, 3) 33.9 mK", None),
            ("dump.bin", (), COLDEST, None, "(7, 3) 0.400 \u00b0C", "(7, 3) 0.4 C"),
            ("dump.bin", ("--scale", "1", "--unit", "counts"), HOTTEST, None,
             "(9, 100) 1600 counts", "(9, 100) 1600 counts"),
            ("dump.bin", ("--unit", "K"), HOTTEST, None, "(9, 100) 1.600 K", "(9, 100) 1.6 K"),
        )
        for name, options, pixel, view, text, expected in cases:
            self.open(name, *options)
            if view:
                self.set_value("#view", view)
            exact = self.point_at(*pixel)
            self.assertEqual(self.element("#readout").text, text, (name, options, view))
            if expected:
                self.assertEqual(exact, expected, (name, options, view))
            else:  # the noise's exact value: to the tenth of a mK the one shown
                self.assertAlmostEqual(float(exact.split()[2]) * 1000, 33.9, delta=0.05)
        # The bar's ends likewise, and exact in their titles.
        self.open("dump.bin")
        self.assertEqual([self.element(css).text for css in ("#bar-low", "#bar-high")],
                         ["0.400 \u00b0C", "1.600 \u00b0C"])
        self.assertEqual([self.exact(name) for name in ("bar-low", "bar-high")],
                         ["0.4 C", "1.6 C"])

    def test_auto_and_full_ranges(self):
        self.open("spike.npy")
        frames = spike() * 0.001
        mean = frames.mean(axis=0)
        noise = np.sqrt(((frames[1:] - frames[:-1]) ** 2).sum(axis=0) / (2 * (len(frames) - 1)))
        ends = lambda: tuple(self.element(css).get_attribute("value")
                             for css in ("#range-low", "#range-high"))
        auto = lambda plane: tuple("%.10g" % np.percentile(plane, p) for p in (0.5, 99.5))
        full = lambda plane: ("%.10g" % plane.min(), "%.10g" % plane.max())
        # The maps open on their auto range, a frame on its full range; the
        # buttons switch between them.
        for view, plane, default in (("mean", mean, auto), ("noise", noise, auto),
                                     ("frame", frames[0], full)):
            self.set_value("#view", view)
            self.assertEqual(ends(), default(plane), view)
            self.element("#range-full").click()
            self.assertEqual(ends(), full(plane), view)
            self.element("#range-auto").click()
            self.assertEqual(ends(), auto(plane), view)
        # The one extreme pixel does not take the palette: the noise map is
        # not one dark colour.
        self.set_value("#view", "noise")
        self.assertLess(float(ends()[1]), noise[5, 5] / 10)

    def test_pinned_spots_over_the_held_frames(self):
        self.open("ramp.npy", "--html-frames", "3")
        held = ramp()[[0, 2, 3]] * 0.001  # 3 of 4, evenly spaced
        for x, y in ((10, 20), (100, 50)):
            self.click(x, y)
        self.assertEqual(len(self.browser.find_elements(By.CSS_SELECTOR, "#spots li")), 2)
        self.assertEqual(self.element("#roi-stats").text, "")  # a click is no box
        for k, (x, y) in enumerate(((10, 20), (100, 50))):
            values = self.element('#spot-plot [data-spot="%d"]' % k).get_attribute("data-values")
            self.assertEqual(values, ",".join("%.10g" % v for v in held[:, y, x]))
        plot = self.element("#spot-plot")
        ActionChains(self.browser).move_to_element_with_offset(
            plot, int(plot.get_attribute("width")) // 2 - 10, 0).perform()
        # The plot's right half is nearest the last held frame, frame 3.
        self.assertEqual(self.exact("spot-readout"),
                         "frame 3: (10, 20) %.10g C, (100, 50) %.10g C" % (held[2, 20, 10],
                                                                           held[2, 50, 100]))
        self.open("dump.bin")
        self.assertEqual(self.browser.find_elements(By.ID, "spot-plot"), [])

    def test_spots_are_plotted_against_the_timing_tables_time(self):
        # Uneven times, and a held subset: frames 0, 2 and 3 stand at 5, 45
        # and 105 ms, not at evenly spaced indices.
        shutil.copy(os.path.join(self.work, "ramp.npy"), os.path.join(self.work, "timed.npy"))
        with open(os.path.join(self.work, "timed.csv"), "w") as f:
            f.write("frame,ms,announced\n0,5,1\n1,15,2\n2,45,3\n3,105,4\n")
        self.open("timed.npy", "--html-frames", "3")
        self.click(10, 20)
        line = self.element('#spot-plot [data-spot="0"]')
        xs = [float(point.split(",")[0]) for point in line.get_attribute("points").split()]
        self.assertEqual(len(xs), 3)
        for x, ms in zip(xs, (5, 45, 105)):
            self.assertAlmostEqual((x - xs[0]) / (xs[-1] - xs[0]), (ms - 5) / 100, places=9)
        # The time axis: round seconds, each at its time; the legend names
        # the spot.
        ticks = self.browser.find_elements(By.CSS_SELECTOR, "#spot-plot text.time")
        self.assertEqual([t.text for t in ticks], ["0.02 s", "0.04 s", "0.06 s", "0.08 s", "0.1 s"])
        for tick in ticks:
            ms = float(tick.get_attribute("data-at")) * 1000
            self.assertAlmostEqual(float(tick.get_attribute("x")),
                                   xs[0] + (ms - 5) / 100 * (xs[-1] - xs[0]), places=6)
        self.assertEqual([t.text for t in self.browser.find_elements(
            By.CSS_SELECTOR, "#spot-plot text.legend")], ["S1 (10, 20)"])
        plot = self.element("#spot-plot")
        ActionChains(self.browser).move_to_element_with_offset(
            plot, round(xs[1]) - int(plot.get_attribute("width")) // 2, 0).perform()
        self.assertEqual(self.exact("spot-readout"),
                         "frame 2 (45 ms): (10, 20) %.10g C" % (ramp()[2, 20, 10] * 0.001))

    def test_arrows_step_and_space_plays(self):
        self.open("ramp.npy")
        index = self.element("#frame-index")
        for key, frame in ((Keys.ARROW_RIGHT, "1"), (Keys.ARROW_RIGHT, "2"),
                           (Keys.ARROW_LEFT, "1"), (Keys.ARROW_LEFT, "0"), (Keys.ARROW_LEFT, "0")):
            self.keys(key)
            self.assertEqual(index.get_attribute("value"), frame)
            self.assertEqual(self.element("#frame-label").text, "frame %s of 4" % frame)
        for label in ("Pause", "Play"):
            self.keys(Keys.SPACE)
            self.assertEqual(self.element("#play").text, label)

    def marker_pixels(self):
        """The pixels of #marks that the defect markers paint, by the class
        whose colour the legend gives them."""
        capture = ("const g = document.getElementById('marks');"
                   "return Array.from(g.getContext('2d').getImageData(0, 0, g.width, g.height)"
                   ".data);")
        shown = self.browser.execute_script(capture)
        self.element("#show-defects").click()
        hidden = self.browser.execute_script(capture)
        self.element("#show-defects").click()
        colours = {}
        for sign in self.browser.find_elements(By.CSS_SELECTOR, "#defect-legend b"):
            name = sign.find_element(By.XPATH, "..").text.split()[1].rstrip(":")
            rgb = sign.value_of_css_property("color")  # rgba(r, g, b, 1)
            colours[tuple(int(c) for c in rgb[rgb.index("(") + 1:].split(",")[:3])] = name
        width = self.width * self.zoom
        pixels = {}
        for p in range(0, len(shown), 4):
            colour = tuple(shown[p:p + 3])
            if shown[p:p + 4] != hidden[p:p + 4] and shown[p + 3] == 255 and colour in colours:
                pixels.setdefault(colours[colour], []).append((p // 4 % width, p // 4 // width))
        return pixels

    def test_defect_markers_where_the_report_puts_them(self):
        classes = set()
        for name, options in (("faults.npy", ()),
                              ("cold.npy", ("--hot", "hot.npy", "--targets", "20:40",
                                            "--response-within", "99:101"))):
            run = subprocess.run([self.program, name, "--defects", "-", *options],
                                 cwd=self.work, capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            table = {}
            for line in run.stdout.splitlines()[1:]:
                x, y, why = line.split(",")
                table.setdefault(why, []).append((int(x), int(y)))
                classes.add(why)
            self.open(name, *options, zoom=16)
            legend = self.element("#defect-legend").text
            for why, where in table.items():
                self.assertIn("%s: %d pixel" % (why, len(where)), legend)
            # Each defect's marker is around it, and every marker around a
            # defect of its class: within its half side (11) and the line.
            near = lambda p, q: max(abs(p[0] - (q[0] * 16 + 8)), abs(p[1] - (q[1] * 16 + 8))) <= 13
            pixels = self.marker_pixels()
            self.assertEqual(sorted(pixels), sorted(table), name)
            for why, where in table.items():
                for q in where:
                    self.assertTrue(any(near(p, q) for p in pixels[why]), (name, why, q))
                for p in pixels[why]:
                    self.assertTrue(any(near(p, q) for q in where), (name, why, p))
        self.assertEqual(classes, {"stuck", "noisy", "hot", "cold", "column", "row", "weak",
                                   "strong"}, "the fixtures show every class")

    def test_a_long_defect_legend_wraps_in_its_column(self):
        """Every class in the legend: it wraps between classes and the page
        gets no horizontal scroll bar."""
        self.viewport(1280, 900)
        try:
            # The small fixture's faults four times over each way: a picture
            # that leaves the legend the narrow column of a 160x120 sensor.
            frames = np.load(os.path.join(self.work, "faults.npy"))
            np.save(os.path.join(self.work, "faults4.npy"), np.tile(frames, (1, 4, 4)))
            self.open("faults4.npy")
            legend, side = self.element("#defect-legend").rect, self.element("#side").rect
            self.assertGreaterEqual(len(self.browser.find_elements(
                By.CSS_SELECTOR, "#defect-legend span")), 5)
            self.assertLessEqual(legend["x"] + legend["width"], side["x"] + side["width"])
            self.assertEqual(self.browser.execute_script(
                "const e = document.documentElement; return e.scrollWidth - e.clientWidth;"), 0)
        finally:
            self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_verdict_above_the_report(self):
        with open(os.path.join(self.work, "limits.json"), "w") as f:
            f.write('{"minimum.value": {"min": 0.5}, "maximum.value": {"max": 2}}')
        self.open("dump.bin", "--limits", "limits.json", status=1)
        verdict, report = self.element("#verdict"), self.element("#report")
        self.assertEqual(verdict.text, "verdict  FAIL minimum.value 0.4 below 0.5")
        self.assertTrue(report.text.startswith("file     dump.bin"), report.text)
        self.assertNotIn("verdict", report.text)
        self.assertLessEqual(verdict.rect["y"] + verdict.rect["height"], report.rect["y"])

    def in_window(self, ids):
        return page_layout.in_window(self, self.browser, ids)

    def test_everything_in_view_at_1280_by_900(self):
        ids = ("frame", "bar", "bar-labels", "readout", "roi-stats", "histogram",
               "histogram-readout", "spot-plot", "spot-readout", "colormap", "range-low",
               "range-high", "range-auto", "range-full", "histogram-log", "zoom-fit", "view",
               "frame-index", "play", "show-defects", "defect-legend", "report-pane")
        # The window's inside, where the page is drawn, is what is measured.
        viewport = lambda width, height: self.browser.execute_cdp_cmd(
            "Emulation.setDeviceMetricsOverride",
            {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        try:
            viewport(1280, 900)
            self.open("rec.npy", zoom=4)
            before = self.in_window(ids)
            # A box, two spots and a readout take the places kept for them.
            self.drag((10, 10), (60, 40))
            self.click(80, 60)
            self.click(100, 90)
            self.assertIn("Box (10, 10) to (60, 40)", self.element("#roi-stats").text)
            self.assertTrue(self.point_at(20, 30).startswith("(20, 30) "))
            self.assertEqual(self.in_window(ids), before)
            # Every line of the report is in view: a long one wraps (more
            # line boxes than lines), none hides behind a scroll bar of the
            # pane's or runs past its edge.
            lines, boxes, hidden = self.browser.execute_script(
                "const r = document.getElementById('report'), range = document.createRange();"
                "const pane = document.getElementById('report-pane');"
                "range.selectNodeContents(r);"
                "return [r.textContent.split('\\n').filter((l) => l.trim()).length,"
                " new Set(Array.from(range.getClientRects(), (b) => Math.round(b.top))).size,"
                " [pane.scrollWidth - pane.clientWidth, pane.scrollHeight - pane.clientHeight]];")
            self.assertGreaterEqual(boxes, lines)
            self.assertEqual(hidden, [0, 0])
            # Usable at 1024x768 (the picture and its readouts in view); in a
            # narrow window the report goes under the picture.
            viewport(1024, 768)
            self.in_window(("frame", "readout", "roi-stats", "histogram", "range-low"))
            viewport(700, 900)
            picture, side = self.element("#picture").rect, self.element("#side").rect
            self.assertGreaterEqual(side["y"], picture["y"] + picture["height"])
        finally:
            self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def viewport(self, width, height):
        page_layout.viewport(self.browser, width, height)

    def layout(self, ids):
        return page_layout.layout(self, self.browser, ids)

    def test_every_sensor_fits_the_window(self):
        """Without --zoom, a recording of each size opens whole in the room
        beside the controls, at the most whole screen pixels a sample (a
        fraction below one); all the page's parts are in view, apart, and
        stay where they are as the pointer moves, a box is drawn, a spot is
        pinned and the recording plays; the same for a dump's frame."""
        ids = ("frame", "bar", "bar-labels", "readout", "roi-stats", "histogram",
               "histogram-readout", "spot-plot", "spot-readout", "colormap", "fit", "range-low",
               "range-high", "range-auto", "range-full", "histogram-log", "view", "frame-index",
               "play", "frame-label", "show-defects", "defect-legend", "spots", "tool-line",
               "export-csv", "export-png", "boxes", "profile", "profile-readout", "report-pane")
        recording_only = ("spot-plot", "spot-readout", "view", "frame-index", "play", "frame-label")
        sizes = {}
        for width, height in ((80, 60), (160, 120), (640, 512), (1280, 1024)):
            k, y, x = np.indices((2, height, width))
            name = "sensor%dx%d.npy" % (width, height)
            np.save(os.path.join(self.work, name),
                    (20000 + (x * 7 + y * 3) % 500 + 40 * (k % 2)).astype("<u2"))
            sizes[name] = (width, height)
        sizes["dump.bin"] = (160, 120)
        self.maxDiff = None
        try:
            for window in ((1280, 900), (1024, 768)):
                self.viewport(*window)
                for name, (width, height) in sizes.items():
                    page = os.path.join(self.work, name + ".html")
                    run = subprocess.run([self.program, name, "--html", page, "--scale", "0.001",
                                          "--unit", "C"], cwd=self.work, capture_output=True,
                                         text=True)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.browser.get("file://" + page)
                    self.canvas = self.element("#frame")
                    shown = ids if name.endswith(".npy") else tuple(
                        i for i in ids if i not in recording_only)
                    boxes = self.layout(shown)
                    zoom = float(self.canvas.get_attribute("data-zoom"))
                    self.assertEqual(zoom, page_layout.window_fit(self.browser, width, height),
                                     (window, name))
                    self.assertEqual((boxes["frame"]["width"], boxes["frame"]["height"]),
                                     (int(width * zoom), int(height * zoom)), (window, name))
                    # Moving and pinning move nothing; the fit and 0 go back.
                    self.width, self.height = width, height
                    self.zoom = zoom
                    self.point_at(width // 2, height // 2)
                    self.drag((width // 8, height // 8), (width // 4, height // 4))
                    self.click(width // 2, height // 2)
                    self.click(width // 3, height // 3)
                    if name.endswith(".npy"):
                        self.element("#play").click()
                        self.element("#play").click()
                    self.assertEqual(self.layout(shown), boxes, (window, name))
                    self.scroll(width // 2, height // 2, 3)
                    self.assertGreater(float(self.canvas.get_attribute("data-zoom")), zoom)
                    self.element("#fit").click()
                    self.assertEqual(float(self.canvas.get_attribute("data-zoom")), zoom)
                    self.scroll(width // 2, height // 2, 2)
                    self.keys("0")
                    self.assertEqual(float(self.canvas.get_attribute("data-zoom")), zoom)
        finally:
            self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def scroll(self, x, y, times):
        """The wheel turned `times` steps over pixel (x, y) at the fit: up
        zooms in."""
        for _ in range(abs(times)):
            ActionChains(self.browser).scroll_from_origin(
                ScrollOrigin.from_element(self.canvas, *self.offset(x, y)), 0,
                -100 if times > 0 else 100).perform()

    def test_zoom_and_pan_keep_the_readout_right(self):
        self.open("ramp.npy", "--html-frames", "1")
        plane = ramp()[0] * 0.001
        reads = lambda x, y: "(%d, %d) %.10g C" % (x, y, plane[y, x])
        zoom = lambda: float(self.canvas.get_attribute("data-zoom"))
        self.assertEqual(zoom(), ZOOM)
        self.set_value("#view", "frame")
        # The colours of a few pixels at the fit, to find them again zoomed.
        colours = {p: self.colour_at(*p) for p in ((40, 30), (42, 31), (43, 31), (41, 32))}
        self.click(40, 30)  # a spot, to follow the zoom
        # The wheel zooms around the pointer: the pixel under it stays.
        self.assertEqual(self.point_at(40, 30), reads(40, 30))
        self.scroll(40, 30, 30)
        self.assertEqual(zoom(), 16)
        self.assertEqual(self.exact("readout"), reads(40, 30))
        # Whole samples of 16 screen pixels: 2 and 1 samples on from the
        # pointer is pixel (42, 31), drawn there, and so named.
        start = self.offset(40, 30)
        at = lambda dx, dy: (start[0] + dx, start[1] + dy)
        ActionChains(self.browser).move_to_element_with_offset(self.canvas, *at(32, 16)).perform()
        self.assertEqual(self.exact("readout"), reads(42, 31))
        screen = lambda dx, dy: tuple(self.browser.execute_script(
            "const r = document.getElementById('frame');"
            "return Array.from(r.getContext('2d').getImageData(arguments[0], arguments[1], 1, 1)"
            ".data.slice(0, 3));", start[0] + dx + self.width * ZOOM // 2,
            start[1] + dy + self.height * ZOOM // 2))
        self.assertEqual(screen(32, 16), colours[(42, 31)])
        self.assertEqual(screen(16, 32), colours[(41, 32)])
        # The spot's cross is drawn at its pixel's new place, under the
        # pointer.
        marks = lambda x, y: max(self.browser.execute_script(
            "return Array.from(document.getElementById('marks').getContext('2d')"
            ".getImageData(arguments[0] - 8, arguments[1] - 8, 17, 17).data);", x, y)[3::4])
        self.assertEqual(marks(start[0] + self.width * ZOOM // 2, start[1] + self.height * ZOOM // 2),
                         255)
        # A drag with Shift pans by whole samples: 3 samples left, the pointer
        # is then over the pixel 3 to the right. It pins no spot and draws no box.
        ActionChains(self.browser).move_to_element_with_offset(self.canvas, *at(32, 16)).key_down(
            Keys.SHIFT).click_and_hold().move_to_element_with_offset(self.canvas, *at(-16, 16)
            ).release().key_up(Keys.SHIFT).perform()
        ActionChains(self.browser).move_to_element_with_offset(self.canvas, *at(0, 0)).perform()
        self.assertEqual(self.exact("readout"), reads(43, 30))
        self.assertEqual(len(self.browser.find_elements(By.CSS_SELECTOR, "#spots li")), 1)
        self.assertEqual(self.element("#roi-stats").text, "")
        # 0 and the button go back to the fit; the wheel out stops there.
        self.keys("0")
        self.assertEqual(zoom(), ZOOM)
        self.assertEqual(self.point_at(42, 31), reads(42, 31))
        self.scroll(42, 31, 3)
        self.element("#zoom-fit").click()
        self.assertEqual(zoom(), ZOOM)
        self.scroll(42, 31, -3)
        self.assertEqual(zoom(), ZOOM)
        self.assertEqual(self.point_at(43, 31), reads(43, 31))

    def test_markers_beside_their_pixels_in_two_tones(self):
        for zoom in (3, 16):
            self.open("faults.npy", zoom=zoom)
            marks = np.array(self.browser.execute_script(
                "const g = document.getElementById('marks');"
                "return Array.from(g.getContext('2d').getImageData(0, 0, g.width, g.height)"
                ".data);"), dtype=np.uint8).reshape(30 * zoom, 40 * zoom, 4)
            # Every defect's own square is clear of every marker, so its
            # colour shows; there are markers around it.
            defects = self.browser.execute_script(
                "return DATA.defects.flatMap((c) => c.pixels);")
            self.assertGreater(len(defects), 10)
            for i in defects:
                x, y = i % 40, i // 40
                self.assertEqual(marks[y * zoom:(y + 1) * zoom, x * zoom:(x + 1) * zoom, 3].max(), 0,
                                 (zoom, x, y))
            x, y = 12, 20  # the hot pixel, alone
            around = marks[max(0, y * zoom - 6):(y + 1) * zoom + 6, x * zoom - 6:(x + 1) * zoom + 6]
            self.assertGreater(around[..., 3].max(), 0, zoom)
            # Two tones: black under the colour of the class.
            opaque = around[around[..., 3] == 255][:, :3].tolist()
            self.assertIn([0, 0, 0], opaque)
            self.assertTrue(any(c != [0, 0, 0] for c in opaque))
        # The box: black under white, on whatever colour is under it.
        self.drag((2, 2), (8, 6))
        edge = np.array(self.browser.execute_script(
            "const g = document.getElementById('marks');"
            "return Array.from(g.getContext('2d').getImageData(0, arguments[0], g.width, 4)"
            ".data);", 2 * 16 - 3), dtype=np.uint8).reshape(4, -1, 4)
        colours = {tuple(c) for c in edge[edge[..., 3] == 255][:, :3].tolist()}
        self.assertIn((0, 0, 0), colours)
        self.assertIn((255, 255, 255), colours)

    def test_responsivity_and_netd_maps(self):
        self.open("cold.npy", "--hot", "hot.npy", "--targets", "20:40")
        cold, hot = blackbody(20).mean(axis=0), blackbody(40).mean(axis=0)
        responsivity = (hot - cold) / 20
        variance = 8.0 * 8.0 / 2  # each recording's, from its steps of 8
        for x, y in ((8, 8), (30, 20), (0, 0)):
            self.set_value("#view", "responsivity")
            self.assertEqual(self.point_at(x, y), "(%d, %d) %.10g C per degree"
                             % (x, y, responsivity[y, x] * 0.001))
            self.set_value("#view", "netd")
            self.assertEqual(self.point_at(x, y), "(%d, %d) %.10g"
                             % (x, y, np.sqrt((variance + variance) / 2) / responsivity[y, x]))
        # A pixel without a response has no NETD: said so, and drawn apart
        # from the lowest NETD's colour.
        self.assertEqual(self.point_at(5, 25), "(5, 25) none")
        self.assertEqual(self.colour_at(5, 25), (128, 128, 128))


    def box_figures(self):
        """Each box's figures as the page states them, by label."""
        return {b.get_attribute("data-label"): {key: b.get_attribute("data-" + key) for key in
                                                 ("box", "mean", "min", "max", "std", "pixels")}
                for b in self.browser.find_elements(By.CSS_SELECTOR, ".box-figures")}

    def test_boxes_give_numpys_figures_and_follow_their_edges(self):
        self.open("ramp.npy")
        frames = ramp() * 0.001
        self.set_value("#view", "frame")
        self.set_value("#frame-index", 1)
        numpy = lambda plane, x, y, w, h: {
            "box": "%d,%d,%d,%d" % (x, y, w, h), "mean": "%.10g" % plane[y:y + h, x:x + w].mean(),
            "min": "%.10g" % plane[y:y + h, x:x + w].min(), "max": "%.10g" % plane[y:y + h, x:x + w].max(),
            "std": "%.10g" % plane[y:y + h, x:x + w].std(), "pixels": "%d" % plane[y:y + h, x:x + w].size}
        # A small box, the whole picture, one cut at the corner, one pixel;
        # labelled in order, each with NumPy's figures of the same pixels.
        placed = (((10, 20, 5, 7), (10, 20, 5, 7)), ((0, 0, 160, 120), (0, 0, 160, 120)),
                  ((150, 110, 20, 20), (150, 110, 10, 10)), ((33, 44, 1, 1), (33, 44, 1, 1)))
        for k, (asked, kept) in enumerate(placed):
            self.assertEqual(self.browser.execute_script(
                "return window.thermalPage.addBox(...arguments);", *asked), "B%d" % (k + 1))
        expected = {"B%d" % (k + 1): numpy(frames[1], *kept) for k, (_, kept) in enumerate(placed)}
        self.assertEqual(self.box_figures(), expected)
        # Each box's mean over the frames in the plot, as NumPy's.
        for k, (_, (x, y, w, h)) in enumerate(placed):
            line = self.element('#spot-plot [data-box="B%d"]' % (k + 1))
            self.assertEqual(line.get_attribute("data-values"),
                             ",".join("%.10g" % v for v in frames[:, y:y + h, x:x + w].mean(axis=(1, 2))))
        # Another frame: the same pixels of it.
        self.set_value("#frame-index", 3)
        self.assertEqual(self.box_figures(), {label: numpy(frames[3], *map(int, f["box"].split(",")))
                                              for label, f in expected.items()})
        # Deleted, its label is free for the next box; a dragged box is
        # measured as one placed by the script.
        self.element('.box-figures[data-label="B2"] .box-delete').click()
        self.assertEqual(sorted(self.box_figures()), ["B1", "B3", "B4"])
        self.drag((60, 50), (70, 58))
        self.assertEqual(self.box_figures()["B2"], numpy(frames[3], 60, 50, 11, 9))
        # Its right edge dragged from just outside it, 4 pixels on; its
        # label dragged 5 pixels left and 3 up moves it whole.
        self.drag((71, 54), (75, 54))
        self.assertEqual(self.box_figures()["B2"], numpy(frames[3], 60, 50, 15, 9))
        ActionChains(self.browser).move_to_element_with_offset(
            self.canvas, self.offset(60, 50)[0] + 3, self.offset(60, 50)[1] - 8).click_and_hold(
            ).move_to_element_with_offset(self.canvas, self.offset(55, 47)[0] + 3,
                                          self.offset(55, 47)[1] - 8).release().perform()
        self.assertEqual(self.box_figures()["B2"], numpy(frames[3], 55, 47, 15, 9))
        self.assertEqual(self.box_figures()["B1"], numpy(frames[3], 10, 20, 5, 7))
        # Escape deletes the box last drawn or moved; at most 8 boxes, the
        # oldest going first.
        self.keys(Keys.ESCAPE)
        self.assertEqual(sorted(self.box_figures()), ["B1", "B3", "B4"])
        for k in range(6):
            self.browser.execute_script("window.thermalPage.addBox(arguments[0], 0, 2, 2);", 10 * k)
        figures = self.box_figures()
        self.assertEqual(sorted(figures), ["B%d" % k for k in range(1, 9)])
        self.assertEqual(figures["B1"], numpy(frames[3], 50, 0, 2, 2))

    def test_profile_along_the_line_as_numpy(self):
        self.open("ramp.npy")
        frames = ramp() * 0.001
        self.set_value("#view", "frame")

        def along(x0, y0, x1, y1):
            n = max(abs(x1 - x0), abs(y1 - y0)) + 1
            t = np.arange(n) / (n - 1) if n > 1 else np.zeros(1)
            return (np.floor(x0 + (x1 - x0) * t + 0.5).astype(int),
                    np.floor(y0 + (y1 - y0) * t + 0.5).astype(int))

        profile = self.element("#profile")
        values = lambda: [float(v) for v in json.loads(profile.get_attribute("data-values"))]
        # Steep, shallow, backwards, one pixel, along an edge.
        for line in ((3, 5, 40, 17), (100, 10, 90, 110), (159, 119, 0, 0), (7, 7, 7, 7),
                     (0, 119, 159, 119)):
            for frame in (0, 2):
                self.set_value("#frame-index", frame)
                self.browser.execute_script("window.thermalPage.setProfile(...arguments);", *line)
                xs, ys = along(*line)
                self.assertEqual(profile.get_attribute("data-from"), "%d,%d" % line[:2])
                self.assertEqual(profile.get_attribute("data-to"), "%d,%d" % line[2:])
                self.assertEqual(values(), [float("%.10g" % v) for v in frames[frame][ys, xs]], line)
        # It follows the frame shown.
        self.set_value("#frame-index", 3)
        xs, ys = along(0, 119, 159, 119)
        self.assertEqual(values(), [float("%.10g" % v) for v in frames[3][ys, xs]])
        # Dragged with "Line" ticked: the same line, and no box.
        self.element("#tool-line").click()
        self.drag((3, 5), (40, 17))
        self.assertEqual((profile.get_attribute("data-from"), profile.get_attribute("data-to")),
                         ("3,5", "40,17"))
        self.assertEqual(self.box_figures(), {})
        # The pointer on a sample of the line marks it on the plot.
        self.point_at(40, 17)
        self.assertEqual(len(self.browser.find_elements(By.CSS_SELECTOR, "#profile .profile-pointer")), 1)
        self.assertEqual(self.exact("profile-readout"), "(40, 17) %.10g C" % frames[3][17, 40])
        self.point_at(40, 30)
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "#profile .profile-pointer"), [])

    def test_spot_difference_and_the_pointer_on_bar_and_histogram(self):
        self.open("ramp.npy")
        frames = ramp() * 0.001
        self.set_value("#view", "frame")
        difference = self.element("#spot-difference")
        self.click(10, 20)
        self.assertIsNone(difference.get_attribute("data-value"))
        self.click(100, 50)
        for frame in (0, 3):
            self.set_value("#frame-index", frame)
            self.assertEqual(difference.get_attribute("data-value"),
                             "%.10g" % (frames[frame, 50, 100] - frames[frame, 20, 10]))
        line = self.element('#spot-plot [data-difference="S2-S1"]')
        self.assertEqual(len(line.get_attribute("points").split()), 4)
        # The value under the pointer, on the bar and the histogram.
        self.point_at(30, 40)
        value = "%.10g" % frames[3, 40, 30]
        self.assertEqual(self.element("#bar").get_attribute("data-pointer"), value)
        self.assertEqual(self.element("#histogram .pointer").get_attribute("data-value"), value)
        ActionChains(self.browser).move_to_element(self.element("#report")).perform()
        self.assertIsNone(self.element("#bar").get_attribute("data-pointer"))
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "#histogram .pointer"), [])

    def test_export_csv_as_numpy_and_png_as_shown(self):
        shutil.copy(os.path.join(self.work, "ramp.npy"), os.path.join(self.work, "timed.npy"))
        with open(os.path.join(self.work, "timed.csv"), "w") as f:
            f.write("frame,ms,announced\n0,5,1\n1,15,2\n2,45,3\n3,105,4\n")
        self.open("timed.npy", "--html-frames", "3")
        held, index, seconds = ramp()[[0, 2, 3]] * 0.001, (0, 2, 3), (0.005, 0.045, 0.105)
        self.set_value("#view", "frame")
        self.click(10, 20)
        self.click(100, 50)
        for box in ((5, 6, 7, 8), (120, 100, 40, 20)):
            self.browser.execute_script("window.thermalPage.addBox(...arguments);", *box)
        self.browser.execute_script("window.thermalPage.setProfile(2, 3, 6, 5);")
        g = lambda v: "%.10g" % v
        rows = ["frame,time,S1,S2,S2-S1," + ",".join(
            "B%d %s" % (b, f) for b in (1, 2) for f in ("mean", "min", "max", "std"))]
        for k, frame in enumerate(held):
            row = [str(index[k]), g(seconds[k]), g(frame[20, 10]), g(frame[50, 100]),
                   g(frame[50, 100] - frame[20, 10])]
            for x, y, w, h in ((5, 6, 7, 8), (120, 100, 40, 20)):
                box = frame[y:y + h, x:x + w]
                row += [g(box.mean()), g(box.min()), g(box.max()), g(box.std())]
            rows.append(",".join(row))
        points = [(2, 3), (3, 4), (4, 4), (5, 5), (6, 5)]  # halves rounded up
        rows += ["", "frame,time," + ",".join("x%d y%d" % p for p in points)]
        for k, frame in enumerate(held):
            rows.append(",".join([str(index[k]), g(seconds[k])] + [g(frame[y, x]) for x, y in points]))
        expected = "\n".join(rows) + "\n"
        self.assertEqual(self.browser.execute_script("return window.thermalPage.csv();"), expected)
        # The button downloads the same text.
        downloads = tempfile.mkdtemp(dir=self.work)
        self.browser.execute_cdp_cmd("Browser.setDownloadBehavior",
                                     {"behavior": "allow", "downloadPath": downloads})
        self.element("#export-csv").click()
        WebDriverWait(self.browser, 20).until(
            lambda _: [n for n in os.listdir(downloads) if n.endswith(".csv")])
        name = [n for n in os.listdir(downloads) if n.endswith(".csv")][0]
        with open(os.path.join(downloads, name)) as f:
            self.assertEqual(f.read(), expected)
        # The PNG is the picture with its marks, pixel for pixel.
        same = self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1], image = new Image();"
            "image.onload = () => {"
            "  const c = document.createElement('canvas'); c.width = image.width; c.height = image.height;"
            "  const g = c.getContext('2d'); g.drawImage(image, 0, 0);"
            "  const shown = document.createElement('canvas'); shown.width = c.width; shown.height = c.height;"
            "  const s = shown.getContext('2d');"
            "  s.drawImage(document.getElementById('frame'), 0, 0);"
            "  s.drawImage(document.getElementById('marks'), 0, 0);"
            "  const a = g.getImageData(0, 0, c.width, c.height).data,"
            "        b = s.getImageData(0, 0, c.width, c.height).data;"
            "  done([c.width, c.height, a.every((v, i) => v === b[i])]);"
            "};"
            "image.src = window.thermalPage.png();")
        self.assertEqual(same, [WIDTH * ZOOM, HEIGHT * ZOOM, True])
        # The instruments' controls are in view at 1280x900.
        try:
            self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": 1280, "height": 900, "deviceScaleFactor": 1, "mobile": False})
            self.in_window(("tool-line", "export-csv", "export-png", "boxes", "profile"))
        finally:
            self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_verdict_table_as_the_json_verdict(self):
        with open(os.path.join(self.work, "limits.json"), "w") as f:
            f.write('{"maximum.value": {"max": 2}, "minimum.value": {"min": 0.5},'
                    ' "mean": {"min": 0.9, "max": 1.1}, "noise.median": {"max": 1}}')
        run = subprocess.run([self.program, "dump.bin", "--json", "--scale", "0.001", "--unit", "C",
                              "--limits", "limits.json"], cwd=self.work, capture_output=True, text=True)
        report = json.loads(run.stdout)
        self.open("dump.bin", "--limits", "limits.json", "--log", "runs.db", "--camera",
                  "<b>SN-17</b>", status=1)
        with open(os.path.join(self.work, "limits.json")) as f:
            limits = json.load(f)
        failed = {f["figure"] for f in report["verdict"]["failed"]}
        self.assertEqual(failed, {"minimum.value", "noise.median"})

        def value(path):
            at = report
            for key in path.split("."):
                at = at.get(key) if isinstance(at, dict) else None
            return "none" if at is None else "%.10g" % at

        # Failures first, else in the limits' order.
        order = [p for p in limits if p in failed] + [p for p in limits if p not in failed]
        rows = self.browser.find_elements(By.CSS_SELECTOR, "#verdict-table tr[data-figure]")
        self.assertEqual([(r.get_attribute("data-figure"), r.get_attribute("data-value"),
                           r.get_attribute("data-pass")) for r in rows],
                         [(p, value(p), "false" if p in failed else "true") for p in order])
        for r, p in zip(rows, order):
            cells = [c.text for c in r.find_elements(By.TAG_NAME, "td")]
            self.assertEqual(cells[2:4], ["%.10g" % limits[p]["min"] if "min" in limits[p] else "",
                                          "%.10g" % limits[p]["max"] if "max" in limits[p] else ""])
        self.assertEqual(self.element("#verdict-camera").text, "<b>SN-17</b>")
        # Not logged: no serial; no limits: no table.
        self.open("dump.bin", "--limits", "limits.json", status=1)
        self.assertEqual(self.browser.find_elements(By.ID, "verdict-camera"), [])
        self.open("dump.bin")
        self.assertEqual(self.browser.find_elements(By.ID, "verdict-table"), [])

    def test_mtf_plot_and_the_edge_box(self):
        import edge_fixtures
        frame = edge_fixtures.LOW + edge_fixtures.STEP * edge_fixtures.edge(WIDTH, HEIGHT, 5.0, 1.0)
        np.save(os.path.join(self.work, "edge.npy"), np.rint(frame).astype("<i4"))
        run = subprocess.run([self.program, "edge.npy", "--json", "--edge", "auto", "--scale",
                              "0.001", "--unit", "C"], cwd=self.work, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        sharpness = json.loads(run.stdout)["sharpness"]
        written = run.stdout[run.stdout.index('"sharpness":'):]
        self.open("edge.npy", "--edge", "auto")
        plot = self.element("#mtf")
        # The figures exactly as the JSON report writes them.
        for attribute, key in (("data-mtf50", "mtf50"), ("data-nyquist", "mtf_nyquist")):
            text = plot.get_attribute(attribute)
            self.assertIn('"%s":%s,' % (key, text), written)
            self.assertEqual(float(text), sharpness[key])
        # The curve a point a frequency; Nyquist at 0.5 of the axis's 0 to 1,
        # MTF50 down to the axis where the curve crosses one half.
        points = self.element("#mtf polyline:not(.mtf50)").get_attribute("points").split()
        self.assertEqual(len(points), len(sharpness["mtf"]))
        first, last = (float(p.split(",")[0]) for p in (points[0], points[-1]))
        nyquist = self.element("#mtf .nyquist")
        self.assertAlmostEqual(float(nyquist.get_attribute("x1")), (first + last) / 2, places=6)
        corner = self.element("#mtf .mtf50").get_attribute("points").split()[1]
        self.assertAlmostEqual(float(corner.split(",")[0]),
                               first + sharpness["mtf50"] * (last - first), places=6)
        # The box drawn on the picture: the dashed green of its sides where
        # the report puts it, and nowhere inside.
        x, y, w, h = sharpness["box"]
        column = self.browser.execute_script(
            "const g = document.getElementById('marks').getContext('2d');"
            "return [arguments[0], arguments[1]].map(x => Array.from("
            "g.getImageData(x, arguments[2], 1, arguments[3]).data));",
            x * ZOOM, (x + w // 2) * ZOOM, (y + 2) * ZOOM, (h - 4) * ZOOM)
        green = lambda data: any(tuple(data[i:i + 3]) == (51, 204, 51)
                                 for i in range(0, len(data), 4))
        self.assertTrue(green(column[0]))
        self.assertFalse(green(column[1]))
        # Without --edge, no plot.
        self.open("edge.npy")
        self.assertEqual(self.browser.find_elements(By.ID, "mtf"), [])


def main():
    if webdriver is None or not shutil.which("chromium") or not shutil.which("chromedriver"):
        print("skipped: Debian's chromium, chromium-driver, python3-selenium and python3-numpy "
              "are needed")
        return 77
    Page.program, Page.work = os.path.abspath(sys.argv[1]), sys.argv[2]
    shutil.rmtree(Page.work, ignore_errors=True)
    os.makedirs(Page.work)
    # Names after the two arguments pick tests, as unittest takes them.
    result = unittest.main(argv=sys.argv[:1] + sys.argv[3:], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
