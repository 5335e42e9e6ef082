"""thermal-frame --html in a real browser: headless Chromium, driven by
Selenium, opens the page from file:// with the network off, points at known
pixels and reads them back, changes the palette and checks the canvas,
steps through a recording, and checks that the page asked for nothing.

Usage: html_page_test.py THERMAL_FRAME WORK_DIRECTORY
Exit status 77 (skipped) when Chromium, its driver or Selenium is missing.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select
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
        cls.browser = webdriver.Chrome(service=Service(shutil.which("chromedriver")),
                                       options=options)
        cls.browser.set_network_conditions(offline=True, latency=0, download_throughput=0,
                                           upload_throughput=0)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def open(self, name, *options):
        page = os.path.join(self.work, name + ".html")
        run = subprocess.run([self.program, name, "--html", page, "--zoom", str(ZOOM),
                              "--scale", "0.001", "--unit", "C", *options],
                             cwd=self.work, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.browser.get("file://" + page)
        self.canvas = self.browser.find_element(By.ID, "frame")

    def point_at(self, x, y):
        # Selenium 4 measures the offset from the element's centre.
        ActionChains(self.browser).move_to_element_with_offset(
            self.canvas, x * ZOOM + ZOOM // 2 - WIDTH * ZOOM // 2,
            y * ZOOM + ZOOM // 2 - HEIGHT * ZOOM // 2).perform()
        return self.browser.find_element(By.ID, "readout").text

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
        index = self.browser.find_element(By.ID, "frame-index")
        for frame, text in ((0, "(20, 30) 1 C"), (2, "(20, 30) 1.02 C")):
            self.browser.execute_script(
                "arguments[0].value = arguments[1];"
                "arguments[0].dispatchEvent(new Event('input'));", index, frame)
            self.assertEqual(self.point_at(20, 30), text)
        self.assertEqual(self.requests(), [])


def main():
    if webdriver is None or not shutil.which("chromium") or not shutil.which("chromedriver"):
        print("skipped: Debian's chromium, chromium-driver and python3-selenium are needed")
        return 77
    Page.program, Page.work = os.path.abspath(sys.argv[1]), sys.argv[2]
    shutil.rmtree(Page.work, ignore_errors=True)
    os.makedirs(Page.work)
    result = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
