// The instruments beside the boxes: a line profile, the difference of the
// first two spots, the pointer's value on the colour bar and the histogram,
// and the export of what they measured over the frames as CSV, and of the
// picture as shown as PNG. window.thermalPage lets a script place boxes and
// the profile exactly, by the functions the mouse uses.

// The profile: from one pixel to another, a sample a pixel along the longer
// axis, each the pixel nearest the line (halves rounded up).
let profile = null;  // {from: [x, y], to: [x, y], points: [[x, y], ...]}
let profileAt = null;  // the sample the pointer is at, on the plot or the picture
function profilePoints([x0, y0], [x1, y1]) {
  const n = Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0)) + 1;
  return Array.from({ length: n }, (_, i) => {
    const t = n > 1 ? i / (n - 1) : 0;
    return [Math.floor(x0 + (x1 - x0) * t + 0.5), Math.floor(y0 + (y1 - y0) * t + 0.5)];
  });
}

function setProfile(x0, y0, x1, y1) {
  const clamp = (v, most) => Math.min(most, Math.max(0, Math.round(v)));
  const from = [clamp(x0, W - 1), clamp(y0, H - 1)], to = [clamp(x1, W - 1), clamp(y1, H - 1)];
  profile = { from, to, points: profilePoints(from, to) };
  profileAt = null;
  drawMarks();
  showProfile();
}

// A drag draws the profile instead of a box while "Line" is ticked.
const drawsLine = () => $('tool-line') && $('tool-line').checked;

// The samples along the profile in the frame shown, in #profile's data and
// as a plot whose pointer marks the same sample on the picture.
function showProfile() {
  const plot = $('profile');
  if (!plot) return;
  plot.replaceChildren();
  const width = Number(plot.getAttribute('width')), height = Number(plot.getAttribute('height'));
  const text = (x, y, anchor, words) => {
    svg('text', { x, y, 'text-anchor': anchor }, plot).textContent = words;
  };
  if (!profile) {
    for (const key of ['from', 'to', 'values']) delete plot.dataset[key];
    text(width / 2, height / 2, 'middle', 'Tick "Line" and drag on the picture for a profile');
    return;
  }
  const values = profile.points.map(([x, y]) => valueAt(y * W + x));
  Object.assign(plot.dataset, { from: profile.from.join(','), to: profile.to.join(','),
    values: '[' + values.map((v) => (isNaN(v) ? 'null' : format(v))).join(',') + ']' });
  let low = Infinity, high = -Infinity;
  for (const v of values) {
    if (v < low) low = v;
    if (v > high) high = v;
  }
  if (!(high >= low)) return;
  [low, high] = widened(low, high);
  const left = 70, bottom = 16, n = values.length;
  const px = (i) => left + (n > 1 ? i / (n - 1) : 0.5) * (width - left - 6);
  const py = (v) => 4 + ((high - v) / (high - low)) * (height - bottom - 8);
  svg('rect', { x: left, y: 0, width: width - left, height: height - bottom, fill: '#fafafa' }, plot);
  text(left - 4, 12, 'end', readable(high));
  text(left - 4, height - bottom, 'end', readable(low));
  text(left, height - 3, 'start', `(${profile.from.join(', ')})`);
  text(width - 4, height - 3, 'end', `(${profile.to.join(', ')})`);
  svg('polyline', { fill: 'none', stroke: '#d0306a', 'stroke-width': 1.5,
    points: values.map((v, i) => `${px(i)},${py(v)}`).join(' ') }, plot);
  if (profileAt !== null) {
    svg('line', { x1: px(profileAt), x2: px(profileAt), y1: 0, y2: height - bottom, stroke: '#333',
      class: 'profile-pointer' }, plot);
    const [x, y] = profile.points[profileAt];
    showValue($('profile-readout'), `(${x}, ${y}) ${readable(values[profileAt])}`,
        `(${x}, ${y}) ${withUnit(values[profileAt])}`);
  } else {
    showValue($('profile-readout'), '', '');
  }
  plot.onmousemove = (event) => {
    profileAt = Math.min(n - 1, Math.max(0, Math.round(((event.offsetX - left) / (width - left - 6)) * (n - 1))));
    showProfile();
    drawMarks();
  };
  plot.onmouseleave = () => { profileAt = null; showProfile(); drawMarks(); };
}

// The pointer on the picture marks its sample on the profile when it is one.
function pointProfile(p) {
  if (!profile) return;
  const at = p ? profile.points.findIndex(([x, y]) => x === p[0] && y === p[1]) : -1;
  const next = at < 0 ? null : at;
  if (next !== profileAt) {
    profileAt = next;
    showProfile();
    drawMarks();
  }
}

function drawProfileMarks(g) {
  if (!profile) return;
  const centre = ([x, y]) => [screenX(x) + scale / 2, screenY(y) + scale / 2];
  const [ax, ay] = centre(profile.from), [bx, by] = centre(profile.to);
  twoTone(g, () => { g.moveTo(ax, ay); g.lineTo(bx, by); }, '#ff7bb0', 2);
  if (profileAt !== null) {
    const [cx, cy] = centre(profile.points[profileAt]);
    twoTone(g, () => g.arc(cx, cy, Math.max(4, scale / 2 + 2), 0, 2 * Math.PI), '#ff7bb0');
  }
}

// S2 − S1 in the shown picture, with the first two spots pinned.
function showDifference() {
  const out = $('spot-difference');
  if (!out) return;
  delete out.dataset.value;
  showValue(out, '', '');
  if (spots.length < 2) return;
  const v = valueAt(spots[1][1] * W + spots[1][0]) - valueAt(spots[0][1] * W + spots[0][0]);
  out.dataset.value = format(v);
  showValue(out, `S2 − S1 ${readableSpread(v)}`, `S2 − S1 ${withUnit(v)}`);
}

// A box's mean in every frame of the source, each frame's kept by the
// frame's index while the box stays: a live source's frames come and go, and
// only a new one's mean is worked out.
const boxMeansKept = new Map();  // the box's corners: Map of frame index to mean
function boxSeries(rect) {
  const key = rect.join(',');
  const kept = boxMeansKept.get(key) || new Map();
  const values = [], now = new Map();
  for (let k = 0; k < source.count(); ++k) {
    const index = source.index(k);
    let mean = kept.get(index);
    if (mean === undefined) {
      const samples = source.frame(k);
      mean = boxFigures(rect, (i) => samples[i] * d.scale + d.offset).mean;
    }
    now.set(index, mean);
    values.push(mean);
  }
  boxMeansKept.set(key, now);
  return values;
}

// What the spot plot draws beside the spots: each box's mean, and S2 − S1
// on a scale of its own.
function plottedBeside() {
  const lines = boxes.map((box) => {
    const values = boxSeries(box.rect);
    return { name: box.label + ' mean', values, colour: boxColour(box) === '#ffffff' ? '#444' : boxColour(box),
      attributes: { 'data-box': box.label, 'data-values': values.map(format).join(',') } };
  });
  for (const key of boxMeansKept.keys()) {
    if (!boxes.some((box) => box.rect.join(',') === key)) boxMeansKept.delete(key);
  }
  if (spots.length >= 2) {
    const [a, b] = [seriesOf(spots[0][1] * W + spots[0][0]), seriesOf(spots[1][1] * W + spots[1][0])];
    lines.push({ name: 'S2 − S1', values: b.map((v, k) => v - a[k]), colour: '#555', own: true,
      attributes: { 'data-difference': 'S2-S1' } });
  }
  return lines;
}

// The values over the frames as CSV: a row a frame of the source, its index
// and time in seconds (empty without a timing table), each spot, S2 − S1,
// each box's mean, min, max and std; then, after an empty line, the
// profile's samples in each frame, a column a sample.
function csvText() {
  const n = source.count();
  const header = ['frame', 'time', ...spots.map((_, s) => 'S' + (s + 1))];
  if (spots.length >= 2) header.push('S2-S1');
  for (const box of boxes) for (const f of ['mean', 'min', 'max', 'std']) header.push(box.label + ' ' + f);
  const rows = [header.join(',')];
  const time = (k) => (source.ms(k) !== null ? format(source.ms(k) / 1000) : '');
  const framesOf = [];
  for (let k = 0; k < n; ++k) {
    const samples = source.frame(k);
    const value = (i) => samples[i] * d.scale + d.offset;
    framesOf.push(value);
    const row = [source.index(k), time(k), ...spots.map(([x, y]) => format(value(y * W + x)))];
    if (spots.length >= 2) {
      row.push(format(value(spots[1][1] * W + spots[1][0]) - value(spots[0][1] * W + spots[0][0])));
    }
    for (const box of boxes) {
      const f = boxFigures(box.rect, value);
      row.push(...(f.count ? [f.mean, f.min[0], f.max[0], f.stddev].map(format) : ['', '', '', '']));
    }
    rows.push(row.join(','));
  }
  if (profile) {
    rows.push('', ['frame', 'time', ...profile.points.map(([x, y]) => `x${x} y${y}`)].join(','));
    for (let k = 0; k < n; ++k) {
      rows.push([source.index(k), time(k),
        ...profile.points.map(([x, y]) => format(framesOf[k](y * W + x)))].join(','));
    }
  }
  return rows.join('\n') + '\n';
}

// The picture as shown, with its marks, as a PNG's data URL.
function pictureAsShown() {
  const out = document.createElement('canvas');
  out.width = STAGE_W;
  out.height = STAGE_H;
  const g = out.getContext('2d');
  g.drawImage($('frame'), 0, 0);
  g.drawImage($('marks'), 0, 0);
  return out.toDataURL('image/png');
}

const fileName = (ext) => (document.title.replace(/^thermal-\w+: /, '').replace(/[^\w.-]+/g, '_') ||
    'thermal') + ext;
function download(name, url) {
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
}
if ($('export-csv')) {
  $('export-csv').addEventListener('click', () => {
    const url = URL.createObjectURL(new Blob([csvText()], { type: 'text/csv' }));
    download(fileName('.csv'), url);
    setTimeout(() => URL.revokeObjectURL(url), 0);
  });
  $('export-png').addEventListener('click', () => download(fileName('.png'), pictureAsShown()));
}

// The pointer's value, `v` (none: off the picture), on the colour bar as a
// tick and on the histogram as a line, between the range's ends.
let barShown = null;  // the bar as drawn, without the tick
function markPointer(v) {
  const bar = $('bar'), g = bar.getContext('2d');
  if (barShown) g.putImageData(barShown, 0, 0);
  const low = Number($('range-low').value), high = Number($('range-high').value);
  const known = v !== null && !isNaN(v) && high > low;
  const t = known ? Math.min(1, Math.max(0, (v - low) / (high - low))) : 0;
  if (known) {
    const x = Math.round(t * (bar.width - 1)) + 0.5;
    twoTone(g, () => { g.moveTo(x, 0); g.lineTo(x, bar.height); }, '#fff', 1);
    bar.dataset.pointer = format(v);
  } else {
    delete bar.dataset.pointer;
  }
  const plot = $('histogram');
  const old = plot.querySelector('.pointer');
  if (old) old.remove();
  if (known) {
    const width = Number(plot.getAttribute('width'));
    svg('line', { x1: t * width, x2: t * width, y1: 0, y2: HISTOGRAM_BARS, stroke: '#000',
      'stroke-dasharray': '3 2', class: 'pointer', 'data-value': format(v) }, plot);
  }
}

// What the picture's other marks and readouts do after each drawing.
function showInstruments() {
  barShown = $('bar').getContext('2d').getImageData(0, 0, $('bar').width, $('bar').height);
  showProfile();
  showDifference();
}

window.thermalPage = Object.assign(window.thermalPage || {},
    { addBox, setProfile, csv: csvText, png: pictureAsShown });
