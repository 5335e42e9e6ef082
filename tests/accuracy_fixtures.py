"""Writes the two targets thermal-frame's accuracy is tested on, with NumPy.

cold.npy and hot.npy: 4 frames of 5x4 temperatures in mK, as the camera
writes them, of blackbodies at 20 C and 40 C. Each pixel reads its target
off by a known amount, in mK (COLD, HOT, row order), and every frame by 20
mK below or above that, so that each pixel's mean is exactly its reading.
Pixel (2, 1) reads the hot target 12 K low: it is weak, and would be the
worst pixel of both targets.

usage: accuracy_fixtures.py DIRECTORY
"""

import os
import sys

import numpy as np

WIDTH, HEIGHT, FRAMES = 5, 4, 4
COLD = [-120, 40, 80, -60, 10,
        30, -20, 900, 60, -90,
        -400, 0, 50, 20, -30,
        70, -10, 100, -80, 110]
HOT = [150, -40, 60, 0, 90,
       -70, 30, -12000, 250, 20,
       -50, 10, 120, -30, 40,
       0, 80, -110, 250, 60]


def recording(target_mk, offsets):
    means = target_mk + np.array(offsets, dtype=np.int64).reshape(HEIGHT, WIDTH)
    steps = np.array([-20 if k % 2 == 0 else 20 for k in range(FRAMES)])
    return (means[None, :, :] + steps[:, None, None]).astype("<i4")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    np.save(os.path.join(out, "cold.npy"), recording(20000, COLD))
    np.save(os.path.join(out, "hot.npy"), recording(40000, HOT))


if __name__ == "__main__":
    main()
