"""Holds the figures docs/thermal-frame.md quotes against what the programs
print and write today: each figure is read from the page itself, the run it
describes is made again, and the two must agree.

Usage: docs_figures_test.py DOCS_DIR PROGRAM_DIR WORK_DIR
"""

import os
import re
import shutil
import subprocess
import sys

import numpy as np

failures = []


def check(what, documented, measured):
    if documented != measured:
        failures.append(f"{what}: the docs say {documented!r}, the program {measured!r}")


def found(pattern, text, what):
    match = re.search(pattern, text, re.S)
    if match is None:
        print(f"docs figures: the page no longer quotes {what}")
        sys.exit(1)
    return match


def run(program_dir, args, cwd, env=None):
    return subprocess.run([os.path.join(program_dir, args[0])] + args[1:], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=120)


def sparse_recording(path, dtype, frames, height, width):
    """A recording whose samples are all zero, without the disk it would take."""
    with open(path, "wb") as f:
        np.lib.format.write_array_header_1_0(
            f, {"descr": dtype, "fortran_order": False, "shape": (frames, height, width)})
        start = f.tell()
    os.truncate(path, start + frames * height * width * np.dtype(dtype).itemsize)


def main():
    if len(sys.argv) != 4:
        print("usage: docs_figures_test.py DOCS_DIR PROGRAM_DIR WORK_DIR")
        return 2
    docs, programs, work = (os.path.abspath(a) for a in sys.argv[1:])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(docs, "thermal-frame.md"), encoding="utf-8") as f:
        page = f.read()

    # The announcement of a long page: its size follows from the frames'
    # bytes, not their values, and is said before a byte is written.
    m = found(r"`(writing long\.html: (\d+) frames, about \d+ MB)` for \d+\s+frames of "
              r"(\d+)x(\d+) temperatures", page, "the long page's announcement")
    frames, width, height = int(m.group(2)), int(m.group(3)), int(m.group(4))
    sparse_recording(os.path.join(work, "long.npy"), "<i4", frames, height, width)
    result = run(programs, ["thermal-frame", "long.npy", "--html", "/dev/full",
                            "--html-frames", str(frames)], work)
    said = result.stderr.split("\n")[0].replace("/dev/full", "long.html")
    check("the long page's announcement", m.group(1), said)

    # The refusal of a page too large to open, quoted whole.
    m = found(r"```\n\s*(thermal-frame: --html: a page of (\d+) frames of (\d+)x(\d+) [^\n]*)\n"
              r"\s*```\s*\(a \3x\4 recording with `--nuc`: doubles\)", page,
              "the refusal of a page too large")
    frames, width, height = int(m.group(2)), int(m.group(3)), int(m.group(4))
    sparse_recording(os.path.join(work, "big.npy"), "<u2", frames, height, width)
    np.savez(os.path.join(work, "identity.npz"), gain=np.ones((height, width)),
             offset=np.zeros((height, width)), mask=np.zeros((height, width), dtype=bool),
             kind=np.array("fraw"))
    result = run(programs, ["thermal-frame", "big.npy", "--nuc", "identity.npz", "--html",
                            "big.html"], work)
    check("the refusal of a page too large", m.group(1), result.stderr.rstrip("\n"))
    check("the refusal's status", 2, result.returncode)

    # The pages of a dump and of a recording of the simulated camera.
    m = found(r"`THERMAL_SIM=fps=0 thermal-capture`, then `thermal-frame official_tempraw\.bin\s+"
              r"--scale 0\.001 --unit C --html page\.html`\) is ([\d,]+) bytes, one of a "
              r"(\d+)-frame\s+recording of the Quick start's room about ([\d.]+) MB", page,
              "the pages' sizes")
    env = dict(os.environ, THERMAL_SIM="fps=0")
    run(programs, ["thermal-capture"], work, env)
    run(programs, ["thermal-frame", "official_tempraw.bin", "--scale", "0.001", "--unit", "C",
                   "--html", "page.html"], work)
    check("the dump's page, bytes", int(m.group(1).replace(",", "")),
          os.path.getsize(os.path.join(work, "page.html")))
    env = dict(os.environ, THERMAL_SIM="fps=500")
    run(programs, ["thermal-record", "room.npy", "--frames", m.group(2)], work, env)
    run(programs, ["thermal-frame", "room.npy", "--html", "room.html"], work)
    check("the recording's page, MB", m.group(3),
          f"{os.path.getsize(os.path.join(work, 'room.html')) / 1e6:.1f}")

    for failure in failures:
        print(f"docs figures: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
