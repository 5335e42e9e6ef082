"""Writes the slanted edges thermal-frame's --edge is tested on, with NumPy.

Each edge is a step of 20 K (in mK, as the camera's temperatures) blurred by
a Gaussian of SIGMA pixels and integrated over each pixel's square, through
the frame's centre at ANGLE degrees off the vertical. Along its normal its
MTF is exp(-2 pi^2 sigma^2 f^2) |sinc(f cos a) sinc(f sin a)|, which
expected.json gives for each file beside the file's name.

usage: edge_fixtures.py DIRECTORY
"""

import json
import math
import os
import sys

import numpy as np

LOW, STEP, NOISE = 20000.0, 20000.0, 40.0
SIGMAS = (0.5, 1.0, 2.0)
ANGLES = (3.0, 5.0, 10.0)
SIZES = ((160, 120), (640, 512))
FRAMES = 20

erf = np.frompyfunc(math.erf, 1, 1)


def cdf(t):
    return 0.5 * (1 + erf(t / math.sqrt(2)).astype(float))


def twice(t):
    """The second integral of the normal distribution function."""
    return ((t * t + 1) * cdf(t) + t * np.exp(-t * t / 2) / math.sqrt(2 * math.pi)) / 2


def edge(width, height, degrees, sigma):
    """The step from 0 to 1, each pixel's mean over its square."""
    theta = math.radians(degrees)
    a, b = math.cos(theta) / sigma, -math.sin(theta) / sigma
    e = -((width - 1) / 2 * math.cos(theta) - (height - 1) / 2 * math.sin(theta)) / sigma
    y, x = np.mgrid[0:height, 0:width].astype(float)
    centre = a * x + b * y + e
    spread = (abs(a) + abs(b)) / 2
    out = (centre > 0).astype(float)
    near = np.abs(centre) < 9 + spread
    xs, ys = x[near], y[near]

    def at(dx, dy):
        return twice(a * (xs + dx) + b * (ys + dy) + e)

    out[near] = (at(0.5, 0.5) - at(-0.5, 0.5) - at(0.5, -0.5) + at(-0.5, -0.5)) / (a * b)
    return np.clip(out, 0, 1)


def mtf(f, degrees, sigma):
    theta = math.radians(degrees)
    return math.exp(-2 * math.pi**2 * sigma**2 * f**2) * abs(
        np.sinc(f * math.cos(theta)) * np.sinc(f * math.sin(theta)))


def mtf50(degrees, sigma):
    low, high = 0.0, 1.0
    for _ in range(60):
        mid = (low + high) / 2
        if mtf(mid, degrees, sigma) >= 0.5:
            low = mid
        else:
            high = mid
    return low


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    random = np.random.default_rng(12233)
    cases = []
    for width, height in SIZES:
        for sigma in SIGMAS:
            for degrees in ANGLES:
                frame = LOW + STEP * edge(width, height, degrees, sigma)
                name = f"{width}x{height}-s{sigma:g}-a{degrees:g}"
                np.save(os.path.join(out, name + "-clean.npy"), np.rint(frame).astype("<i4"))
                noisy = frame + random.normal(0, NOISE, (FRAMES, height, width))
                np.save(os.path.join(out, name + "-noisy.npy"), np.rint(noisy).astype("<i4"))
                cases.append({"name": name, "sigma": sigma, "angle": degrees,
                              "mtf50": mtf50(degrees, sigma),
                              "mtf_nyquist": mtf(0.5, degrees, sigma)})
    # One edge every way it may face: reversed, and turned by quarters
    # (numpy.rot90 turns it anticlockwise as the picture shows it).
    frame = LOW + STEP * edge(160, 120, 5.0, 1.0)
    np.save(os.path.join(out, "face-reversed.npy"), np.rint(2 * LOW + STEP - frame).astype("<i4"))
    for turns in (1, 2, 3):
        np.save(os.path.join(out, f"face-turned{turns}.npy"),
                np.ascontiguousarray(np.rint(np.rot90(frame, turns)).astype("<i4")))
    with open(os.path.join(out, "expected.json"), "w") as f:
        json.dump(cases, f)


if __name__ == "__main__":
    main()
