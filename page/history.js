// The history's page, drawn from DATA (history_page.h says what it holds).
// Serials, stations and paths are the users' text: they go in as text
// (textContent, attribute values), never as HTML.
const d = DATA;
const runsById = new Map(d.runs.map((run) => [run.id, run]));
const limitsOf = (path) => (d.limits && d.limits[path]) || {};
const hasLimit = (v) => typeof v === 'number';
// A run without limits has no verdict, nor a list of failed figures.
const verdictOf = (v) => v || 'none';
const failedOf = (run) => run.failed || [];

function element(name, parent, text, className) {
  const e = document.createElement(name);
  if (text !== undefined) e.textContent = text;
  if (className) e.className = className;
  if (parent) parent.append(e);
  return e;
}

// Four significant digits: a plot's axis, where the readout gives the
// whole number.
const short = (v) => String(Number(v.toPrecision(4)));

// A figure's path or a list of them as text that may break after a dot or
// an underscore, not inside a word elsewhere.
function breakable(parent, text) {
  for (const part of text.split(/(?<=[._])/)) {
    parent.append(part);
    parent.append(document.createElement('wbr'));
  }
}

// The verdicts under the limits given to --history, a camera's last run
// each; none without them.
const rejudged = new Map();
if (d.rejudged) {
  for (const c of d.cameras) rejudged.set(c.camera, 'PASS');
  for (const f of d.rejudged.failing) rejudged.set(f.camera, 'FAIL');
}

const counted = (n, one, many) => `${n} ${n === 1 ? one : many}`;

// What is asked and what is found, above it all.
function showSummary() {
  const f = d.filter || {};
  const picked = [['camera', f.camera], ['station', f.station], ['since', f.since], ['until', f.until]]
      .filter(([, v]) => v).map(([k, v]) => `${k} ${v}`);
  $('summary').textContent = `${counted(d.runs.length, 'run', 'runs')} of ` +
      counted(d.cameras.length, 'camera', 'cameras') +
      (picked.length ? `: ${picked.join(', ')}` : '');
  if (!d.rejudged) return;
  const r = d.rejudged, box = $('rejudged');
  box.hidden = false;
  element('div', box, `Against the limits given: ${r.cameras} cameras' last runs, ${r.pass} pass, ` +
      `${r.fail} fail.`);
  const figures = Object.entries(r.by_figure || {});
  if (figures.length) {
    element('div', box, 'Failed: ' + figures.map(([path, n]) => `${path} ${n}`).join(', '));
  }
  if (r.failing.length) {
    const list = element('ul', box);
    for (const f of r.failing) {
      element('li', list, `${f.camera} (run ${f.run}): ${f.failed.join(', ')}`).dataset.camera = f.camera;
    }
  }
}

// The cameras' table: a column's key, heading, value to sort by and the
// class of its cells.
const columns = [
  { key: 'camera', title: 'Camera', value: (c) => c.camera },
  { key: 'runs', title: 'Runs', value: (c) => c.runs },
  { key: 'run', title: 'Last run', value: (c) => c.last.id },
  { key: 'time', title: 'Time', value: (c) => c.last.time, className: () => 'time' },
  { key: 'station', title: 'Station', value: (c) => c.last.station },
  { key: 'verdict', title: 'Verdict', value: (c) => verdictOf(c.last.verdict),
    className: (c) => 'verdict-' + verdictOf(c.last.verdict) },
  { key: 'failed', title: 'Failed', value: (c) => failedOf(c.last).join(' '), className: () => 'failed' },
];
if (d.rejudged) {
  columns.push({ key: 'judged', title: 'Rejudged', value: (c) => rejudged.get(c.camera),
    className: (c) => 'verdict-' + rejudged.get(c.camera) });
}
const sorting = { key: 'camera', down: false };
let chosenCamera = null;

// Sorted by the column, ties in the serials' order; reversed, the ties stay
// in that order.
function sortedCameras() {
  const column = columns.find((c) => c.key === sorting.key);
  const compare = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
  const bySerial = [...d.cameras].sort((a, b) => compare(a.camera, b.camera));
  const sign = sorting.down ? -1 : 1;
  return bySerial.sort((a, b) => sign * compare(column.value(a), column.value(b)));
}

function cameraMatches(c) {
  const verdict = $('verdict-filter').value, text = $('serial-filter').value.toLowerCase();
  return (!verdict || verdictOf(c.last.verdict) === verdict) && c.camera.toLowerCase().includes(text);
}

function showCameras() {
  const head = document.querySelector('#cameras thead tr');
  head.replaceChildren();
  for (const column of columns) {
    const th = element('th', head, column.title);
    th.dataset.key = column.key;
    if (column.key === sorting.key) th.setAttribute('aria-sort', sorting.down ? 'descending' : 'ascending');
    th.onclick = () => {
      sorting.down = sorting.key === column.key ? !sorting.down : false;
      sorting.key = column.key;
      showCameras();
    };
  }
  const body = document.querySelector('#cameras tbody');
  body.replaceChildren();
  let shown = 0;
  for (const c of sortedCameras()) {
    const row = element('tr', body);
    row.dataset.camera = c.camera;
    row.dataset.verdict = verdictOf(c.last.verdict);
    if (c.camera === chosenCamera) row.classList.add('chosen');
    for (const column of columns) {
      const value = column.value(c);
      const td = element('td', row, undefined, column.className && column.className(c));
      if (column.key === 'failed') breakable(td, value);
      else if (column.key === 'camera' || column.key === 'station') element('div', td, value, 'name');
      else td.textContent = String(value ?? '');
    }
    row.hidden = !cameraMatches(c);
    if (!row.hidden) ++shown;
    row.onclick = () => chooseCamera(c.camera);
  }
  $('camera-count').textContent = `${shown} of ${counted(d.cameras.length, 'camera', 'cameras')}`;
}

// A camera's runs, newest first, and its runs marked in the trends.
function chooseCamera(camera) {
  chosenCamera = camera;
  for (const row of document.querySelectorAll('#cameras tbody tr')) {
    row.classList.toggle('chosen', row.dataset.camera === camera);
  }
  for (const point of document.querySelectorAll('circle.point')) {
    point.classList.toggle('chosen', point.dataset.camera === camera);
  }
  const pane = $('camera-runs');
  pane.hidden = false;
  pane.dataset.camera = camera;
  $('camera-runs-title').textContent = `Runs of ${camera}`;
  const body = document.querySelector('#runs tbody');
  body.replaceChildren();
  const runs = d.runs.filter((run) => run.camera === camera).reverse();
  for (const run of runs) {
    const row = element('tr', body);
    row.dataset.run = run.id;
    element('td', row, String(run.id));
    element('td', row, run.time, 'time');
    element('div', element('td', row), run.station, 'name');
    element('td', row, verdictOf(run.verdict), 'verdict-' + verdictOf(run.verdict));
    breakable(element('td', row, undefined, 'failed'), failedOf(run).join(' '));
  }
}

// The times the trends share, in ms.
const timeOf = (run) => Date.parse(run.time);
// A loop, not Math.min(...): a long history's runs are more arguments than a
// call takes.
let firstTime = Infinity, lastTime = -Infinity;
for (const run of d.runs) {
  firstTime = Math.min(firstTime, timeOf(run));
  lastTime = Math.max(lastTime, timeOf(run));
}

// A plot's range over its values and the limits, a little wider, so that
// no point or line sits on the edge.
function rangeOver(values, limits) {
  let low = Infinity, high = -Infinity;
  for (const v of [...values, limits.min, limits.max]) {
    if (!hasLimit(v)) continue;
    low = Math.min(low, v);
    high = Math.max(high, v);
  }
  if (low > high) [low, high] = [0, 1];
  [low, high] = widened(low, high);
  const pad = (high - low) * 0.04;
  return [low - pad, high + pad];
}

const PLOT_HEIGHT = 130, AXIS = 16;

// The figure's values in the cameras' last runs, counted in equal bins;
// each limit a line across them.
function drawHistogram(plot, path, width, readout) {
  const last = new Map(d.cameras.map((c) => [c.last.id, c.camera]));
  const points = (d.values[path] || []).filter(([run]) => last.has(run));
  const limits = limitsOf(path);
  const [low, high] = rangeOver(points.map(([, v]) => v), limits);
  const bins = Math.min(40, Math.max(5, Math.ceil(2 * Math.sqrt(points.length))));
  const step = (high - low) / bins;
  const cameras = Array.from({ length: bins }, () => []);
  for (const [run, v] of points) {
    cameras[Math.min(bins - 1, Math.max(0, Math.floor((v - low) / step)))].push(last.get(run));
  }
  const most = Math.max(1, ...cameras.map((c) => c.length));
  const bottom = PLOT_HEIGHT - AXIS;
  const px = (v) => ((v - low) / (high - low)) * width;
  plot.replaceChildren();
  svg('rect', { class: 'frame', x: 0, y: 0, width, height: bottom }, plot);
  const outside = (v) => (hasLimit(limits.min) && v < limits.min) || (hasLimit(limits.max) && v > limits.max);
  cameras.forEach((inBin, k) => {
    const h = (inBin.length / most) * (bottom - 14);
    const from = low + k * step, to = from + step;
    const bar = svg('rect', { class: 'bar' + (outside(from + step / 2) ? ' outside' : ''),
      x: px(from) + 0.5, y: bottom - h, width: Math.max(1, px(to) - px(from) - 1), height: h,
      'data-count': inBin.length, 'data-low': format(from), 'data-high': format(to) }, plot);
    bar.onmousemove = () => {
      readout.textContent = `${format(from)} to ${format(to)}: ${inBin.length} cameras` +
          (inBin.length ? ` (${inBin.join(', ')})` : '');
    };
  });
  drawLimits(plot, limits, (v) => ({ x1: px(v), x2: px(v), y1: 0, y2: bottom }),
      (v, side) => ({ x: px(v) + (side === 'min' ? 3 : -3), y: 10, 'text-anchor': side === 'min' ? 'start' : 'end' }));
  axisLabels(plot, width, [[0, 'start', short(low)], [width, 'end', short(high)]]);
  plot.onmouseleave = () => { readout.textContent = ''; };
}

function drawLimits(plot, limits, line, label) {
  for (const side of ['min', 'max']) {
    const v = limits[side];
    if (!hasLimit(v)) continue;
    svg('line', { class: 'limit', 'data-limit': side, 'data-value': format(v), ...line(v) }, plot);
    svg('text', { class: 'limit', ...label(v, side) }, plot).textContent = `${side} ${format(v)}`;
  }
}

function axisLabels(plot, width, labels) {
  for (const [x, anchor, words] of labels) {
    svg('text', { x, y: PLOT_HEIGHT - 3, 'text-anchor': anchor }, plot).textContent = words;
  }
}

// Each run a point at its time, red where this figure failed; pointing
// names the nearest run, a click shows its camera's runs.
function drawTrend(plot, path, width, readout) {
  const limits = limitsOf(path);
  const values = d.values[path] || [];
  const [low, high] = rangeOver(values.map(([, v]) => v), limits);
  const left = 56, bottom = PLOT_HEIGHT - AXIS, right = width - 8;
  const span = lastTime - firstTime || 1;
  const px = (t) => left + (firstTime === lastTime ? (right - left) / 2 : ((t - firstTime) / span) * (right - left));
  const py = (v) => 4 + ((high - v) / (high - low)) * (bottom - 8);
  plot.replaceChildren();
  svg('rect', { class: 'frame', x: left, y: 0, width: width - left, height: bottom }, plot);
  const text = (x, y, anchor, words) => { svg('text', { x, y, 'text-anchor': anchor }, plot).textContent = words; };
  text(left - 4, 12, 'end', short(high));
  text(left - 4, bottom, 'end', short(low));
  // To the second, or to the millisecond over a few seconds.
  const day = (t) => new Date(t).toISOString().slice(0, span < 10000 ? 23 : 19).replace('T', ' ');
  if (d.runs.length) axisLabels(plot, width, [[left, 'start', day(firstTime)], [right, 'end', day(lastTime)]]);
  drawLimits(plot, limits, (v) => ({ x1: left, x2: width, y1: py(v), y2: py(v) }),
      (v, side) => ({ x: right, y: py(v) + (side === 'min' || py(v) < 14 ? 12 : -3), 'text-anchor': 'end' }));
  const points = [];
  for (const [id, value] of values) {
    const run = runsById.get(id);
    if (!run) continue;
    const failed = failedOf(run).includes(path);
    const x = px(timeOf(run)), y = py(value);
    const point = svg('circle', { class: 'point' + (failed ? ' fail' : '') + (run.camera === chosenCamera ? ' chosen' : ''),
      cx: x, cy: y, r: 3, 'data-run': id, 'data-camera': run.camera, 'data-time': run.time,
      'data-value': format(value), 'data-failed': failed }, plot);
    points.push({ x, y, run, value, failed, point });
  }
  const ring = svg('circle', { class: 'pointed', r: 6, visibility: 'hidden' }, plot);
  const nearest = (event) => {
    const box = plot.getBoundingClientRect();
    const ex = event.clientX - box.left, ey = event.clientY - box.top;
    let best = null, distance = 20 * 20;
    for (const p of points) {
      const dd = (p.x - ex) ** 2 + (p.y - ey) ** 2;
      if (dd <= distance) [best, distance] = [p, dd];
    }
    return best;
  };
  plot.onmousemove = (event) => {
    const p = nearest(event);
    ring.setAttribute('visibility', p ? 'visible' : 'hidden');
    if (!p) {
      readout.textContent = '';
      delete readout.dataset.run;
      return;
    }
    ring.setAttribute('cx', p.x);
    ring.setAttribute('cy', p.y);
    readout.dataset.run = p.run.id;
    readout.textContent = `${p.run.camera}, ${p.run.time}, run ${p.run.id}: ${format(p.value)}` +
        (p.failed ? ' (failed)' : '');
  };
  plot.onmouseleave = () => {
    ring.setAttribute('visibility', 'hidden');
    readout.textContent = '';
    delete readout.dataset.run;
  };
  plot.onclick = (event) => {
    const p = nearest(event);
    if (p) chooseCamera(p.run.camera);
  };
}

// One section a figure: its path, its figures over the cameras, its
// histogram and its trend side by side at the pane's width.
const figureSections = [];
function showFigures() {
  const pane = $('figures');
  for (const [path, f] of Object.entries(d.figures)) {
    const section = element('section', pane, undefined, 'figure');
    section.dataset.figure = path;
    breakable(element('h3', section), path);
    // A figure no camera's last run holds has no spread.
    const number = (v) => (typeof v === 'number' ? format(v) : 'none');
    const extremes = (v, camera) => number(v) + (camera ? ` (${camera})` : '');
    element('p', section, `${f.cameras} cameras: median ${number(f.median)}, 5% ${number(f.p5)}, ` +
        `95% ${number(f.p95)}, min ${extremes(f.min, f.min_camera)}, max ${extremes(f.max, f.max_camera)}` +
        (d.limits ? `, ${f.failed} failed` : ''), 'note');
    const plots = element('div', section, undefined, 'plots');
    const plot = (name) => {
      const e = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
      e.setAttribute('class', name);
      e.setAttribute('height', PLOT_HEIGHT);
      plots.append(e);
      return e;
    };
    const histogram = plot('histogram'), trend = plot('trend');
    const readout = element('div', section, undefined, 'readout');
    figureSections.push({ path, section, plots, histogram, trend, readout });
  }
  drawFigures();
}

// At the pane's width: drawn again when the window's changes.
let drawnWidth = null;
function drawFigures() {
  const width = $('figures').clientWidth;
  if (width === drawnWidth) return;
  drawnWidth = width;
  const histogramWidth = Math.max(140, Math.floor(width * 0.34));
  const trendWidth = Math.max(200, width - histogramWidth - 12);
  for (const { path, histogram, trend, readout, section } of figureSections) {
    if (section.hidden) continue;
    histogram.setAttribute('width', histogramWidth);
    trend.setAttribute('width', trendWidth);
    drawHistogram(histogram, path, histogramWidth, readout);
    drawTrend(trend, path, trendWidth, readout);
  }
}

function filterFigures() {
  const text = $('figure-filter').value.toLowerCase();
  for (const s of figureSections) s.section.hidden = !s.path.toLowerCase().includes(text);
  drawnWidth = null;
  drawFigures();
}

showSummary();
showCameras();
showFigures();
$('verdict-filter').onchange = showCameras;
$('serial-filter').oninput = showCameras;
$('figure-filter').oninput = filterFigures;
window.addEventListener('resize', drawFigures);
