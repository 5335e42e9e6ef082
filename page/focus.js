// The live page's focus figure: how sharp the selected box is (the whole
// frame without one) in the frame drawn, the highest value since the box
// was placed or the figure was reset, and a bar of the one against the
// other. An operator turns the lens until the figure peaks.
//
// The figure is the box's gradient energy over its contrast: the mean of
// Gx² + Gy² (3x3 Sobel) over the pixels whose neighbours all lie in the
// box, divided by the variance of the box's values. An offset (a warmer
// scene) changes neither; a gain scales both alike. The squares weigh the
// steep steps of a sharp edge far above the shallow ones of a blurred edge,
// and the Sobel kernels average the noise along the edge. It is worked out
// over the box's samples only, as they came from the recorder.

// The figure of the box [x0, y0, x1, y1] (corners included) of `samples`,
// `width` a row; null for a box narrower than 3 pixels or of one value.
// The values are taken from the box's first, so that the same samples plus
// a whole constant give the same figure to the bit; whole samples keep the
// sums exact.
function focusFigure(samples, width, [x0, y0, x1, y1]) {
  if (x1 - x0 < 2 || y1 - y0 < 2) return null;
  const first = samples[y0 * width + x0];
  let sum = 0, squares = 0;
  for (let y = y0; y <= y1; ++y) {
    for (let i = y * width + x0, end = i + x1 - x0; i <= end; ++i) {
      const v = samples[i] - first;
      sum += v;
      squares += v * v;
    }
  }
  const count = (x1 - x0 + 1) * (y1 - y0 + 1);
  const variance = (squares - (sum * sum) / count) / count;
  if (!(variance > 0)) return null;
  // The Sobel kernels are separable: down each column the sum (1, 2, 1)
  // and the difference (-1, 0, 1), then across three columns the difference
  // of the sums and the sum (1, 2, 1) of the differences.
  let energy = 0;
  for (let y = y0 + 1; y < y1; ++y) {
    let i = (y - 1) * width + x0;
    let smoothA = samples[i] + 2 * samples[i + width] + samples[i + 2 * width];
    let changeA = samples[i + 2 * width] - samples[i];
    ++i;
    let smoothB = samples[i] + 2 * samples[i + width] + samples[i + 2 * width];
    let changeB = samples[i + 2 * width] - samples[i];
    for (let end = (y - 1) * width + x1; i < end;) {
      ++i;
      const smooth = samples[i] + 2 * samples[i + width] + samples[i + 2 * width];
      const change = samples[i + 2 * width] - samples[i];
      const gx = smooth - smoothA, gy = changeA + 2 * changeB + change;
      energy += gx * gx + gy * gy;
      smoothA = smoothB;
      smoothB = smooth;
      changeA = changeB;
      changeB = change;
    }
  }
  return energy / ((x1 - x0 - 1) * (y1 - y0 - 1)) / variance;
}

// The best is that of the box it was measured in: another box starts again.
let focusBest = null, focusRect = '';

// The figure of the frame shown, in #focus (exact in data-value and
// data-best, as the JSON report writes numbers) and its bar.
function showFocus() {
  const out = $('focus');
  if (!out || !source.count()) return;
  const rect = roi || [0, 0, W - 1, H - 1];
  if (rect.join() !== focusRect) {
    focusRect = rect.join();
    focusBest = null;
  }
  const value = focusFigure(source.frame(current), W, rect);
  const box = boxes.find((b) => b.rect === roi);
  const where = roi ? (box ? box.label : 'box') : 'frame';
  if (value === null) {
    Object.assign(out.dataset, { value: '', best: focusBest === null ? '' : format(focusBest) });
    const why = `${where}: none (a box of 3 by 3 pixels at least, not of one value)`;
    showValue(out, why, why);
    $('focus-level').style.width = '0';
    return;
  }
  if (focusBest === null || value > focusBest) focusBest = value;
  Object.assign(out.dataset, { value: format(value), best: format(focusBest) });
  const shown = (v) => String(Number(v.toPrecision(4)));
  showValue(out, `${where} ${shown(value)}, best ${shown(focusBest)}`,
      `${where} ${format(value)}, best ${format(focusBest)}`);
  $('focus-level').style.width = `${(100 * value) / focusBest}%`;
}

// Reset: the best starts again from the frame shown.
function resetFocus() {
  focusBest = null;
  showFocus();
}

if ($('focus-reset')) $('focus-reset').addEventListener('click', resetFocus);
window.thermalPage = Object.assign(window.thermalPage || {}, { focusFigure,
  shownSamples: () => Array.from(source.frame(current)) });
