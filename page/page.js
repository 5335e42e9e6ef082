const d = DATA;
const W = d.width, H = d.height, Z = d.zoom;

// A recording's map of a value a pixel, doubles in base64 in its own
// element; null where the page has none.
function planeOf(name) {
  const element = $('plane-' + name);
  if (!element) return null;
  const bytes = atob(element.textContent);
  const raw = new Uint8Array(bytes.length);
  for (let i = 0; i < bytes.length; ++i) raw[i] = bytes.charCodeAt(i);
  return new Float64Array(raw.buffer);
}
// A live page's frames come from the recorder that serves it, each drawn by
// showLatest as it comes; the page's own are inside it.
const source = d.live ? liveSource(d, showLatest) : pageSource(d);
const mean = planeOf('mean'), noise = planeOf('noise');
const responsivity = planeOf('responsivity'), netd = planeOf('netd');

// A responsivity is in the user's unit per degree, a NETD in the targets' degrees.
const withUnit = (v, shown = view) => format(v) + (shown === 'netd' ? ''
    : (d.unit ? ' ' + d.unit : '') + (shown === 'responsivity' ? ' per degree' : ''));

// A number as people read it; `withUnit` gives the exact one, which the
// element showing this keeps as its title. Values to the data's own
// precision: the decimal of the noise's order (a noise of 40 mK shows
// hundredths of a degree), or without a noise map, of one count; small
// differences of temperature (a noise, a NETD) in mK; C as °C.
const UNIT = d.unit === 'C' ? '\u00b0C' : d.unit;
const TEMPERATURE = d.unit === 'C' || d.unit === 'K';
const DECIMALS = (() => {
  let step = d.dtype === '<f8' ? 0 : d.scale;
  if (noise) {
    const sorted = Float64Array.from(noise).filter((v) => v > 0).sort();
    if (sorted.length) step = sorted[sorted.length >> 1] * d.scale;
  }
  return step > 0 ? Math.min(9, Math.max(0, -Math.floor(Math.log10(step)))) : 3;
})();
// A value on a scale of `step` (a histogram's bin) takes the decimals that
// tell its steps apart, if the data's are fewer.
// A small difference of degrees in mK, three significant digits.
const millikelvin = (v) => `${Number((v * 1000).toPrecision(3))} mK`;
function readable(v, shown = view, step = 0) {
  if (Number.isNaN(v)) return 'none';
  if (shown === 'netd') return Math.abs(v) < 1 ? millikelvin(v) : `${Number(v.toPrecision(4))} K`;
  if (shown === 'responsivity') {
    return `${Number(v.toPrecision(4))}${d.unit ? ' ' + UNIT : ''} per degree`;
  }
  const unit = d.unit ? ' ' + UNIT : '';
  if (shown === 'noise') {
    return TEMPERATURE && Math.abs(v) < 1 ? millikelvin(v) : Number(v.toPrecision(3)) + unit;
  }
  const decimals = step > 0 ? Math.max(DECIMALS, -Math.floor(Math.log10(step))) : DECIMALS;
  return v.toFixed(Math.min(9, decimals)) + unit;
}
// An element showing a value as people read it, its exact value its title.
function showValue(element, text, exact) {
  element.textContent = text;
  element.title = exact;
}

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

let view = mean ? 'mean' : 'frame';
let current = 0;
const spots = [];  // [x, y, colour], in pin order
const spotColours = ['#0a84ff', '#00a040', '#e8480c', '#a020f0', '#c08000'];
let roi = null;  // the selected box (box.js): [x0, y0, x1, y1], corners included

const frameValue = (k, i) => source.sample(k, i) * d.scale + d.offset;
// What is shown, each pixel's value in the user's unit (NaN where a NETD has
// none): worked out again when the view or the frame changes. Before a live
// page's first frame, nothing.
let plane = new Float64Array(W * H).fill(NaN);
function showPlane() {
  if (view === 'frame' && !source.count()) return;
  plane = new Float64Array(W * H);
  if (view === 'frame') {
    const samples = source.frame(current);
    for (let i = 0; i < W * H; ++i) plane[i] = samples[i] * d.scale + d.offset;
  } else {
    for (let i = 0; i < W * H; ++i) {
      plane[i] = view === 'mean' ? mean[i] * d.scale + d.offset : view === 'noise' ? noise[i] * d.scale
          : view === 'responsivity' ? responsivity[i] * d.scale : netd[i];
    }
  }
}
const valueAt = (i) => plane[i];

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
// are the numbers used. A live page's range follows the frames (`follows`)
// until the user sets one of their own or locks it (#range-lock).
let rangeFollows = false;
function setRange([low, high], follows = false) {
  rangeFollows = follows;
  if (d.live) $('range-lock').checked = !follows;
  $('range-low').value = format(low);
  $('range-high').value = format(high);
}

// A live page's range moves towards each new frame's auto range by the
// share 1 - e^(-t / LIVE_RANGE_MS) of the way, t the frames' time apart: the
// noise of a frame's percentiles barely moves it, a change of scene takes it
// there within a few seconds, and a page that skips frames follows as fast.
// `followed` is [low, high, the frame's ms], null to start from the frame's
// own auto range.
const LIVE_RANGE_MS = 1000;
let followed = null;
function followRange() {
  const [low, high] = rangeOf('auto');
  if (!source.count()) return setRange([low, high], true);
  const ms = source.ms(current);
  if (!followed) {
    followed = [low, high, ms];
    return setRange([low, high], true);
  }
  const share = 1 - Math.exp(-Math.max(0, ms - followed[2]) / LIVE_RANGE_MS);
  followed = [followed[0] + (low - followed[0]) * share,
    followed[1] + (high - followed[1]) * share, ms];
  // Shown to a power of ten below a thousandth of its width: the ends'
  // last digits change only when they have moved that far.
  const width = followed[1] - followed[0];
  const step = width > 0 ? 10 ** Math.floor(Math.log10(width / 1000)) : 0;
  setRange(followed.slice(0, 2).map((v) => (step ? Math.round(v / step) * step : v)), true);
}

// A single frame shows its full range (or --range), a map over the frames
// and the frames as they come their auto range.
function resetRange() {
  if (d.live) resetAuto();
  else setRange(view === 'frame' && d.range ? d.range : rangeOf(view === 'frame' ? 'full' : 'auto'));
}

// The auto range of what is shown, which a live page then follows.
function resetAuto() {
  followed = null;
  if (d.live) followRange();
  else setRange(rangeOf('auto'), true);
}

// The picture: the samples drawn once, one canvas pixel each, then scaled
// onto the stage at the view's zoom, `scale` screen pixels a sample from
// the fit to 16, with the sample (0, 0) at `viewLeft`, `viewTop`. The fit is
// --zoom's, or else the most whole screen pixels a sample that show the
// whole picture in the room the window leaves beside the controls and above
// the plots (a fraction of one for a picture larger than that room). Whole
// numbers from one up, so that every sample is a square of whole screen
// pixels and the readout names the sample drawn under the pointer.
function windowFit() {
  const page = document.documentElement, body = getComputedStyle(document.body);
  const margins = (a, b) => parseFloat(body[a]) + parseFloat(body[b]);
  const side = parseFloat(getComputedStyle(page).getPropertyValue('--side'));
  const below = $('picture').getBoundingClientRect().height - $('stage').offsetHeight;
  const roomW = page.clientWidth - margins('marginLeft', 'marginRight') - parseFloat(body.columnGap) - side;
  const roomH = page.clientHeight - margins('marginTop', 'marginBottom') - below;
  const z = Math.min(roomW / W, roomH / H);
  return z >= 1 ? Math.floor(z) : Math.max(z, 1 / 64);
}
const LEAST_COLUMN = 480;  // the column's least width, the plots' room
const FIT = Z || windowFit();
const STAGE_W = Math.floor(W * FIT), STAGE_H = Math.floor(H * FIT), MOST_SCALE = Math.max(16, FIT);
if (!Z) {
  $('stage').style.width = STAGE_W + 'px';
  $('stage').style.height = STAGE_H + 'px';
  for (const id of ['frame', 'marks']) Object.assign($(id), { width: STAGE_W, height: STAGE_H });
  $('bar').width = STAGE_W;
  $('bar-labels').style.width = STAGE_W + 'px';
  $('histogram').setAttribute('width', STAGE_W);
  $('picture').style.width = Math.max(STAGE_W, LEAST_COLUMN) + 'px';
  if ($('spot-plot')) $('spot-plot').setAttribute('width', Math.max(STAGE_W, LEAST_COLUMN));
}
let scale = FIT, viewLeft = 0, viewTop = 0;
const samples = document.createElement('canvas');
samples.width = W;
samples.height = H;

function draw() {
  showPlane();
  const low = Number($('range-low').value), high = Number($('range-high').value);
  const map = $('colormap').value;
  const uniform = !(high > low);
  const place = (v) => (uniform && !Number.isNaN(v) ? 0.5 : (v - low) / (high - low));
  const image = samples.getContext('2d').createImageData(W, H);
  for (let i = 0, p = 0; i < W * H; ++i, p += 4) {
    const [r, g, b] = colourAt(map, place(plane[i]));
    image.data[p] = r;
    image.data[p + 1] = g;
    image.data[p + 2] = b;
    image.data[p + 3] = 255;
  }
  samples.getContext('2d').putImageData(image, 0, 0);
  const bar = $('bar');
  const barImage = bar.getContext('2d').createImageData(bar.width, bar.height);
  for (let x = 0; x < bar.width; ++x) {
    const [r, g, b] = colourAt(map, uniform ? 0.5 : bar.width > 1 ? x / (bar.width - 1) : 0);
    for (let y = 0; y < bar.height; ++y) barImage.data.set([r, g, b, 255], (y * bar.width + x) * 4);
  }
  bar.getContext('2d').putImageData(barImage, 0, 0);
  const step = (high - low) / BINS;
  showValue($('bar-low'), readable(low, view, step), withUnit(low));
  showValue($('bar-high'), uniform ? '' : readable(high, view, step), uniform ? '' : withUnit(high));
  paint();
  showSpots();
  showBox();
  drawHistogram(low, high, map);
  drawSpotPlot();
  showInstruments();
  // The readout under a pointer that rests follows what is shown.
  if (pointer) readout(pointer);
}

// A live source's newest frame, shown as it comes.
function showLatest() {
  current = source.count() - 1;
  showPlane();
  if (rangeFollows) followRange();
  draw();
}

// The picture and its marks at the view's zoom.
function paint() {
  const g = $('frame').getContext('2d');
  g.imageSmoothingEnabled = false;
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.clearRect(0, 0, STAGE_W, STAGE_H);
  g.drawImage(samples, viewLeft, viewTop, W * scale, H * scale);
  $('frame').dataset.zoom = scale;
  drawMarks();
}

// Zooms to `to` screen pixels a sample keeping the sample under the stage's
// point (px, py) where it is, or pans by (dx, dy); the picture always covers
// the stage.
function setView(to, px, py, dx = 0, dy = 0) {
  to = Math.min(MOST_SCALE, Math.max(FIT, to));
  viewLeft = Math.round(px - ((px - viewLeft) * to) / scale) + dx;
  viewTop = Math.round(py - ((py - viewTop) * to) / scale) + dy;
  scale = to;
  viewLeft = Math.min(0, Math.max(STAGE_W - W * scale, viewLeft));
  viewTop = Math.min(0, Math.max(STAGE_H - H * scale, viewTop));
  paint();
}
const fit = () => setView(FIT, 0, 0);

// Where on the screen a sample's square starts, and its side.
const screenX = (x) => viewLeft + x * scale, screenY = (y) => viewTop + y * scale;

// Two strokes, dark under light, show on every colour of every palette.
function twoTone(g, path, light, width = 2, dash = []) {
  for (const [style, w, pattern] of [['#000', width + 2, []], [light, width, dash]]) {
    g.strokeStyle = style;
    g.lineWidth = w;
    g.setLineDash(pattern);
    g.beginPath();
    path();
    g.stroke();
  }
  g.setLineDash([]);
}

function drawMarks() {
  const g = $('marks').getContext('2d');
  g.clearRect(0, 0, STAGE_W, STAGE_H);
  // Around a pixel, never over it: its own colour stays to be seen.
  const around = (x, y, colour) => twoTone(g, () => g.rect(screenX(x) - 3, screenY(y) - 3,
      scale + 6, scale + 6), colour);
  // The samples' extremes: of the frames and their mean, not of the maps;
  // a live page knows none.
  if (d.minimum && (view === 'frame' || view === 'mean')) {
    around(d.minimum[0], d.minimum[1], '#39f');
    around(d.maximum[0], d.maximum[1], '#f33');
  }
  // A live page looks for no defects: it marks only a correction table's
  // masked pixels, if given one.
  if ($('show-defects') && $('show-defects').checked) drawDefects(g);
  drawBoxes(g);
  drawProfileMarks(g);
  drawEdgeBox(g);
  for (const [x, y, colour] of spots) {
    const cx = screenX(x) + scale / 2, cy = screenY(y) + scale / 2;
    twoTone(g, () => {
      g.moveTo(cx - 6, cy); g.lineTo(cx + 6, cy); g.moveTo(cx, cy - 6); g.lineTo(cx, cy + 6);
    }, colour);
  }
}

function showSpots() {
  $('spots').replaceChildren(...spots.map(([x, y, colour]) => {
    const item = document.createElement('li');
    item.style.color = colour;
    const v = valueAt(y * W + x);
    showValue(item, `(${x}, ${y}) ${readable(v)}`, `(${x}, ${y}) ${withUnit(v)}`);
    return item;
  }));
  showDifference();
}

// The pixel under the pointer; off the picture, none, or with `clamp` the
// nearest one, so that a drag may end beyond the edge.
function pixelOf(event, clamp) {
  const rect = $('frame').getBoundingClientRect();
  let x = Math.floor((event.clientX - rect.left - viewLeft) / scale);
  let y = Math.floor((event.clientY - rect.top - viewTop) / scale);
  if (clamp) {
    x = Math.min(W - 1, Math.max(0, x));
    y = Math.min(H - 1, Math.max(0, y));
  }
  return x >= 0 && x < W && y >= 0 && y < H ? [x, y] : null;
}
const stagePoint = (event) => {
  const rect = $('frame').getBoundingClientRect();
  return [event.clientX - rect.left, event.clientY - rect.top];
};

// Where the pointer rests on the picture, if it does.
let pointer = null;
function readout(event) {
  const p = pixelOf(event);
  const v = p ? valueAt(p[1] * W + p[0]) : 0;
  showValue($('readout'), p ? `(${p[0]}, ${p[1]}) ${readable(v)}` : '',
      p ? `(${p[0]}, ${p[1]}) ${withUnit(v)}` : '');
  markPointer(p ? v : null);
  pointProfile(p);
}
$('frame').addEventListener('mousemove', (event) => {
  pointer = { clientX: event.clientX, clientY: event.clientY };
  readout(event);
});
$('frame').addEventListener('mouseleave', () => {
  pointer = null;
  showValue($('readout'), '', '');
  markPointer(null);
  pointProfile(null);
});
// The wheel zooms around the pointer, a step at least a screen pixel a
// sample.
$('frame').addEventListener('wheel', (event) => {
  event.preventDefault();
  // Below one, the fit and whole numbers above it; the fit's fraction only
  // as the least.
  const step = Math.max(1, Math.round(scale * 0.25));
  const to = scale + (event.deltaY < 0 ? step : -step);
  setView(scale < 1 && to > scale ? 1 : Math.round(to) || FIT, ...stagePoint(event));
  readout(event);
}, { passive: false });
// A press and release on one pixel pins a spot; moving off it while pressed
// draws a box instead; with Shift, or the middle button, a drag pans.
let anchor = null, dragged = false, panning = null;
$('frame').addEventListener('mousedown', (event) => {
  if (event.button === 1 || (event.button === 0 && event.shiftKey)) {
    panning = [event.clientX, event.clientY];
    event.preventDefault();
    return;
  }
  if (event.button !== 0) return;
  anchor = pixelOf(event);
  dragged = false;
  if (anchor && !drawsLine()) grabBox(event);
});
window.addEventListener('mousemove', (event) => {
  if (panning) {
    setView(scale, 0, 0, event.clientX - panning[0], event.clientY - panning[1]);
    panning = [event.clientX, event.clientY];
    return;
  }
  if (!anchor) return;
  const p = pixelOf(event, true);
  if (!dragged && p[0] === anchor[0] && p[1] === anchor[1]) return;
  dragged = true;
  if (drawsLine()) setProfile(...anchor, ...p);
  else dragBox(anchor, p);
});
window.addEventListener('mouseup', () => { anchor = null; panning = null; releaseBox(); });
$('frame').addEventListener('click', (event) => {
  const p = pixelOf(event);
  if (event.shiftKey || dragged || !p || spots.some(([x, y]) => x === p[0] && y === p[1])) return;
  if (spots.length === 5) spots.shift();
  spots.push([...p, spotColours.find((c) => !spots.some((s) => s[2] === c))]);
  drawMarks();
  showSpots();
  drawSpotPlot();
});
// #zoom-fit is the button inside #fit.
$('fit').addEventListener('click', fit);
// Keys as in a picture viewer and a video player; a focused control keeps
// its own keys.
const keys = { Escape: deleteSelectedBox, 0: fit };
document.addEventListener('keydown', (event) => {
  const tag = event.target.tagName;
  if (/^(INPUT|SELECT|TEXTAREA)$/.test(tag) || (tag === 'BUTTON' && event.key === ' ') ||
      !keys[event.key]) {
    return;
  }
  keys[event.key]();
  event.preventDefault();
});
if ($('show-defects')) {
  $('show-defects').addEventListener('change', drawMarks);
  showLegend();
}
$('colormap').value = d.map;
$('colormap').addEventListener('change', draw);
const rangeTyped = () => {
  rangeFollows = false;
  if (d.live) $('range-lock').checked = true;
  draw();
};
$('range-low').addEventListener('input', rangeTyped);
$('range-high').addEventListener('input', rangeTyped);
$('range-auto').addEventListener('click', () => { resetAuto(); draw(); });
$('range-full').addEventListener('click', () => { setRange(rangeOf('full')); draw(); });
$('histogram-log').addEventListener('change', draw);

if (source.count() > 1 || mean) {
  const index = $('frame-index');
  const label = () => {
    $('frame-label').textContent = view === 'frame'
        ? `frame ${source.index(current)} of ${source.total()}` : `${view} of ${source.total()} frames`;
  };
  index.addEventListener('input', () => {
    current = Math.min(Number(index.value), source.count() - 1);
    if (view !== 'frame') { view = 'frame'; $('view').value = 'frame'; showPlane(); resetRange(); }
    label();
    draw();
  });
  $('view').value = view;
  $('view').addEventListener('change', () => {
    view = $('view').value;
    showPlane();
    resetRange();
    label();
    draw();
  });
  let timer = null;
  const show = (k) => {
    index.value = k;
    index.dispatchEvent(new Event('input'));
  };
  // At the recorded pace: the timing table's, else 25 frames a second.
  const step = () => {
    const next = (current + 1) % source.count();
    const wait = next === 0 ? 40 : source.ms(next) !== null ? source.ms(next) - source.ms(current)
        : (source.index(next) - source.index(current)) * 40;
    show(next);
    timer = setTimeout(step, Math.max(1, wait));
  };
  $('play').addEventListener('click', () => {
    if (timer) { clearTimeout(timer); timer = null; $('play').textContent = 'Play'; return; }
    $('play').textContent = 'Pause';
    timer = setTimeout(step, 0);
  });
  const stepBy = (by) => show(Math.min(source.count() - 1, Math.max(0, current + by)));
  Object.assign(keys, { ' ': () => $('play').click(), ArrowLeft: () => stepBy(-1),
    ArrowRight: () => stepBy(1) });
  label();
}
if (d.live) {
  keys[' '] = () => $('live-pause').click();
  // Unlocked, the range follows the frames again from where it stands.
  $('range-lock').addEventListener('change', () => {
    rangeFollows = !$('range-lock').checked;
    if (rangeFollows && source.count()) {
      followed = [Number($('range-low').value), Number($('range-high').value), source.ms(current)];
    }
  });
}
showPlane();
resetRange();
draw();
drawMtf();
// When the first picture stood drawn, for whoever measures the page.
performance.mark('drawn');
// The frames after the script are all in once the page is read.
document.addEventListener('DOMContentLoaded', drawSpotPlot);
if (d.live) source.start();
