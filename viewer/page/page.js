const d = DATA;
const $ = (id) => document.getElementById(id);
const W = d.width, H = d.height, Z = d.zoom;

function decode(text, Type) {
  const bytes = atob(text);
  const raw = new Uint8Array(bytes.length);
  for (let i = 0; i < bytes.length; ++i) raw[i] = bytes.charCodeAt(i);
  return new Type(raw.buffer);
}
const frameType = { '<i4': Int32Array, '<u2': Uint16Array, '<f8': Float64Array }[d.dtype];
const frames = d.frames.map((f) => decode(f, frameType));
const mean = d.mean ? decode(d.mean, Float64Array) : null;
const noise = d.noise ? decode(d.noise, Float64Array) : null;
const responsivity = d.responsivity ? decode(d.responsivity, Float64Array) : null;
const netd = d.netd ? decode(d.netd, Float64Array) : null;

// As C's "%.10g", the report's numbers: up to 10 significant digits, no
// trailing zeros. The digits are rounded from the double's exact value, a
// value exactly halfway to the even digit as C rounds it (JavaScript's own
// rounding takes such a value up).
function format(v) {
  if (v === 0) return '0';
  if (Number.isNaN(v)) return 'none';  // a map's pixel without a value, as the report says
  if (!isFinite(v)) return String(v);
  const sign = v < 0 ? '-' : '';
  const x = Math.abs(v);
  let [mantissa, e] = x.toExponential(9).split('e');
  let exponent = Number(e);
  const [eleven, e11] = x.toExponential(10).split('e');
  if (eleven.endsWith('5')) [mantissa, exponent] = halfwayToEven(x, Number(e11)) || [mantissa, exponent];
  const digits = mantissa.replace('.', '');
  if (exponent < -4 || exponent >= 10) {
    const rest = digits.slice(1).replace(/0+$/, '');
    const a = Math.abs(exponent);
    return sign + digits[0] + (rest ? '.' + rest : '') + 'e' + (exponent < 0 ? '-' : '+') + (a < 10 ? '0' : '') + a;
  }
  if (exponent < 0) return sign + '0.' + '0'.repeat(-exponent - 1) + digits.replace(/0+$/, '');
  const fraction = digits.slice(exponent + 1).replace(/0+$/, '');
  return sign + digits.slice(0, exponent + 1) + (fraction ? '.' + fraction : '');
}

// For x > 0 of decimal exponent e that lies exactly halfway between two
// numbers of 10 significant digits: the one whose last digit is even, as
// [mantissa, exponent]; else null. Exact: x is m 2^q, and x 10^(9 - e) is
// halfway when twice it is an odd whole number.
function halfwayToEven(x, e) {
  const bits = new DataView(new ArrayBuffer(8));
  bits.setFloat64(0, x);
  const word = bits.getBigUint64(0);
  const biased = Number(word >> 52n);
  let m = word & 0xfffffffffffffn, q = -1074;
  if (biased) { m |= 1n << 52n; q = biased - 1075; }
  let num = 2n * m, den = 1n;
  if (q >= 0) num <<= BigInt(q); else den <<= BigInt(-q);
  if (e <= 9) num *= 10n ** BigInt(9 - e); else den *= 10n ** BigInt(e - 9);
  if (num % den !== 0n || (num / den) % 2n === 0n) return null;
  let n = num / den / 2n;
  if (n % 2n === 1n) n += 1n;
  let digits = String(n);
  if (digits.length > 10) { digits = digits.slice(0, 10); ++e; }
  return [digits[0] + '.' + digits.slice(1), e];
}
// A responsivity is in the user's unit per degree, a NETD in the targets' degrees.
const withUnit = (v, shown = view) => format(v) + (shown === 'netd' ? ''
    : (d.unit ? ' ' + d.unit : '') + (shown === 'responsivity' ? ' per degree' : ''));

// The palettes' stops, interpolated exactly as the PNG's are; a pixel
// without a value (no NETD) in grey, not in the colour of the lowest.
function colourAt(map, t) {
  if (Number.isNaN(t)) return [128, 128, 128];
  t = Math.min(1, Math.max(0, t));
  const stops = d.palettes[map];
  const at = t * (stops.length - 1);
  const i = Math.min(Math.floor(at), stops.length - 2);
  const f = at - i;
  return [0, 1, 2].map((c) => Math.round(stops[i][c] + (stops[i + 1][c] - stops[i][c]) * f));
}

let view = d.mean ? 'mean' : 'frame';
let current = 0;
const spots = [];  // [x, y, colour], in pin order
const spotColours = ['#0a84ff', '#00a040', '#e8480c', '#a020f0', '#c08000'];
let roi = null;  // [x0, y0, x1, y1], corners included

const frameValue = (k, i) => frames[k][i] * d.scale + d.offset;
// What is shown at pixel i, in the user's unit; NaN where a NETD has no value.
function valueAt(i) {
  if (view === 'mean') return mean[i] * d.scale + d.offset;
  if (view === 'noise') return noise[i] * d.scale;
  if (view === 'responsivity') return responsivity[i] * d.scale;
  if (view === 'netd') return netd[i];
  return frameValue(current, i);
}

// What is shown, in the user's unit, without the pixels that have no value
// (a NETD's), in ascending order.
function shownValues() {
  const values = new Float64Array(W * H);
  let n = 0;
  for (let i = 0; i < W * H; ++i) {
    const v = valueAt(i);
    if (!Number.isNaN(v)) values[n++] = v;
  }
  return values.subarray(0, n).sort();
}

// NumPy's percentile of sorted values (linear between the two nearest
// ranks), with its own interpolation, so that the figures agree to the bit.
function percentile(sorted, p) {
  const at = (sorted.length - 1) * (p / 100), i = Math.floor(at), t = at - i;
  if (i + 1 >= sorted.length) return sorted[sorted.length - 1];
  const a = sorted[i], b = sorted[i + 1];
  return t >= 0.5 ? b - (b - a) * (1 - t) : a + (b - a) * t;
}

// The full range, from the lowest value shown to the highest, or the auto
// range, from the 0.5th to the 99.5th percentile, which a few extreme pixels
// (a noisy one, a stuck one) cannot stretch.
function rangeOf(kind) {
  const values = shownValues();
  if (!values.length) return [0, 0];
  if (kind === 'full') return [values[0], values[values.length - 1]];
  return [percentile(values, 0.5), percentile(values, 99.5)];
}

// The range is what its boxes say, in the report's format: the numbers shown
// are the numbers used.
function setRange([low, high]) {
  $('range-low').value = format(low);
  $('range-high').value = format(high);
}

// A single frame shows its full range (or --range), a map over the frames
// its auto range.
function resetRange() {
  setRange(view === 'frame' && d.range ? d.range : rangeOf(view === 'frame' ? 'full' : 'auto'));
}

function draw() {
  const low = Number($('range-low').value), high = Number($('range-high').value);
  const map = $('colormap').value;
  const uniform = !(high > low);
  const place = (v) => (uniform && !Number.isNaN(v) ? 0.5 : (v - low) / (high - low));
  const canvas = $('frame');
  const image = canvas.getContext('2d').createImageData(W * Z, H * Z);
  for (let y = 0; y < H; ++y) {
    for (let x = 0; x < W; ++x) {
      const [r, g, b] = colourAt(map, place(valueAt(y * W + x)));
      for (let dy = 0; dy < Z; ++dy) {
        let p = ((y * Z + dy) * W * Z + x * Z) * 4;
        for (let dx = 0; dx < Z; ++dx, p += 4) {
          image.data[p] = r;
          image.data[p + 1] = g;
          image.data[p + 2] = b;
          image.data[p + 3] = 255;
        }
      }
    }
  }
  canvas.getContext('2d').putImageData(image, 0, 0);
  const bar = $('bar');
  const barImage = bar.getContext('2d').createImageData(bar.width, bar.height);
  for (let x = 0; x < bar.width; ++x) {
    const [r, g, b] = colourAt(map, uniform ? 0.5 : bar.width > 1 ? x / (bar.width - 1) : 0);
    for (let y = 0; y < bar.height; ++y) barImage.data.set([r, g, b, 255], (y * bar.width + x) * 4);
  }
  bar.getContext('2d').putImageData(barImage, 0, 0);
  $('bar-low').textContent = withUnit(low);
  $('bar-high').textContent = uniform ? '' : withUnit(high);
  drawMarks();
  showSpots();
  showBox();
  drawHistogram(low, high, map);
  drawSpotPlot();
}

function drawMarks() {
  const g = $('marks').getContext('2d');
  g.clearRect(0, 0, W * Z, H * Z);
  g.lineWidth = 2;
  const box = (x, y, colour) => {
    g.strokeStyle = colour;
    g.strokeRect(x * Z - 3, y * Z - 3, Z + 6, Z + 6);
  };
  // The samples' extremes: of the frames and their mean, not of the maps.
  if (view === 'frame' || view === 'mean') {
    box(d.minimum[0], d.minimum[1], '#39f');
    box(d.maximum[0], d.maximum[1], '#f33');
  }
  if ($('show-defects').checked) drawDefects(g);
  if (roi) {
    g.strokeStyle = '#fff';
    g.setLineDash([4, 3]);
    const [x0, y0, x1, y1] = roi;
    g.strokeRect(x0 * Z - 1, y0 * Z - 1, (x1 - x0 + 1) * Z + 2, (y1 - y0 + 1) * Z + 2);
    g.setLineDash([]);
  }
  // A dark edge under each cross keeps it seen on every palette.
  for (const [x, y, colour] of spots) {
    const cx = x * Z + Z / 2, cy = y * Z + Z / 2;
    for (const [style, width] of [['#000', 4], [colour, 2]]) {
      g.strokeStyle = style;
      g.lineWidth = width;
      g.beginPath();
      g.moveTo(cx - 6, cy); g.lineTo(cx + 6, cy); g.moveTo(cx, cy - 6); g.lineTo(cx, cy + 6);
      g.stroke();
    }
  }
}

function showSpots() {
  $('spots').replaceChildren(...spots.map(([x, y, colour]) => {
    const item = document.createElement('li');
    item.style.color = colour;
    item.textContent = `(${x}, ${y}) ${withUnit(valueAt(y * W + x))}`;
    return item;
  }));
}

// The pixel under the pointer; off the picture, none, or with `clamp` the
// nearest one, so that a drag may end beyond the edge.
function pixelOf(event, clamp) {
  const rect = $('frame').getBoundingClientRect();
  let x = Math.floor((event.clientX - rect.left) / Z), y = Math.floor((event.clientY - rect.top) / Z);
  if (clamp) {
    x = Math.min(W - 1, Math.max(0, x));
    y = Math.min(H - 1, Math.max(0, y));
  }
  return x >= 0 && x < W && y >= 0 && y < H ? [x, y] : null;
}

$('frame').addEventListener('mousemove', (event) => {
  const p = pixelOf(event);
  $('readout').textContent = p ? `(${p[0]}, ${p[1]}) ${withUnit(valueAt(p[1] * W + p[0]))}` : '';
});
$('frame').addEventListener('mouseleave', () => { $('readout').textContent = ''; });
// A press and release on one pixel pins a spot; moving off it while pressed
// draws a box instead.
let anchor = null, dragged = false;
$('frame').addEventListener('mousedown', (event) => {
  if (event.button !== 0) return;
  anchor = pixelOf(event);
  dragged = false;
});
window.addEventListener('mousemove', (event) => {
  if (!anchor) return;
  const p = pixelOf(event, true);
  if (!dragged && p[0] === anchor[0] && p[1] === anchor[1]) return;
  dragged = true;
  roi = [Math.min(anchor[0], p[0]), Math.min(anchor[1], p[1]),
    Math.max(anchor[0], p[0]), Math.max(anchor[1], p[1])];
  drawMarks();
  showBox();
});
window.addEventListener('mouseup', () => { anchor = null; });
$('frame').addEventListener('click', (event) => {
  const p = pixelOf(event);
  if (dragged || !p || spots.some(([x, y]) => x === p[0] && y === p[1])) return;
  if (spots.length === 5) spots.shift();
  spots.push([...p, spotColours.find((c) => !spots.some((s) => s[2] === c))]);
  drawMarks();
  showSpots();
  drawSpotPlot();
});
document.addEventListener('keydown', (event) => {
  if (event.key !== 'Escape' || !roi) return;
  roi = null;
  drawMarks();
  showBox();
});
$('show-defects').addEventListener('change', drawMarks);
showLegend();
$('colormap').value = d.map;
$('colormap').addEventListener('change', draw);
$('range-low').addEventListener('input', draw);
$('range-high').addEventListener('input', draw);
$('range-auto').addEventListener('click', () => { setRange(rangeOf('auto')); draw(); });
$('range-full').addEventListener('click', () => { setRange(rangeOf('full')); draw(); });
$('histogram-log').addEventListener('change', draw);

if (frames.length > 1 || d.mean) {
  const index = $('frame-index');
  const label = () => {
    $('frame-label').textContent = view === 'frame'
        ? `frame ${d.held[current]} of ${d.frameCount}` : `${view} of ${d.frameCount} frames`;
  };
  index.addEventListener('input', () => {
    current = Number(index.value);
    if (view !== 'frame') { view = 'frame'; $('view').value = 'frame'; resetRange(); }
    label();
    draw();
  });
  $('view').value = view;
  $('view').addEventListener('change', () => { view = $('view').value; resetRange(); label(); draw(); });
  let timer = null;
  const show = (k) => {
    index.value = k;
    index.dispatchEvent(new Event('input'));
  };
  const step = () => {
    const next = (current + 1) % frames.length;
    const wait = next === 0 ? 40
        : d.heldMs.length ? d.heldMs[next] - d.heldMs[current] : (d.held[next] - d.held[current]) * 40;
    show(next);
    timer = setTimeout(step, Math.max(1, wait));
  };
  $('play').addEventListener('click', () => {
    if (timer) { clearTimeout(timer); timer = null; $('play').textContent = 'Play'; return; }
    $('play').textContent = 'Pause';
    timer = setTimeout(step, 0);
  });
  // As in a video player; a focused control keeps its own keys.
  document.addEventListener('keydown', (event) => {
    if (/^(INPUT|SELECT|BUTTON|TEXTAREA)$/.test(event.target.tagName)) return;
    if (event.key === ' ') {
      $('play').click();
    } else if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
      show(Math.min(frames.length - 1, Math.max(0, current + (event.key === 'ArrowLeft' ? -1 : 1))));
    } else {
      return;
    }
    event.preventDefault();
  });
  label();
}
resetRange();
draw();
