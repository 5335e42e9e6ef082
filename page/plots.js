// 64 equal bins from the range's low end to its high end, the samples
// outside it counted in the end bins. A bin holds the values from its lower
// edge up to its upper edge, the last one both edges, as NumPy's histogram
// does; the edges are NumPy's too, so that the figures agree to the sample.
const BINS = 64;
function histogram(low, high) {
  [low, high] = widened(low, high);
  const counts = new Array(BINS).fill(0);
  const step = (high - low) / BINS;
  const edge = (k) => (k === BINS ? high : k * step + low);
  let below = 0, above = 0;
  if (!(high > low)) return { counts, edge, below, above };
  for (let i = 0; i < W * H; ++i) {
    const v = valueAt(i);
    if (isNaN(v)) continue;
    if (v < low) ++below;
    else if (v > high) ++above;
    let k = Math.min(BINS - 1, Math.max(0, Math.floor((v - low) / step)));
    if (k > 0 && v < edge(k)) --k;
    else if (k < BINS - 1 && v >= edge(k + 1)) ++k;
    ++counts[k];
  }
  return { counts, edge, below, above };
}

// The bars in the palette's colours, on a linear or a logarithmic count
// scale; the share of the end bins that lies beyond the range in grey; the
// range's ends and middle under it. Pointing gives a bin's edges and count;
// a drag across bins makes the range theirs; a double click goes back to
// the auto range.
const HISTOGRAM_BARS = 56;
// A drag across the bars, which may end off the plot (at the last bin it
// crossed): {from, to, edge}.
let histogramDrag = null;
window.addEventListener('mouseup', () => {
  if (!histogramDrag) return;
  const { from, to, edge } = histogramDrag;
  histogramDrag = null;
  if (from === to) return;
  setRange([edge(Math.min(from, to)), edge(Math.max(from, to) + 1)]);
  draw();
});
function drawHistogram(low, high, map) {
  const plot = $('histogram');
  const width = Number(plot.getAttribute('width'));
  const { counts, edge, below, above } = histogram(low, high);
  const log = $('histogram-log').checked;
  const scale = (n) => (log ? Math.log1p(n) / Math.log1p(most) : n / most) * HISTOGRAM_BARS;
  const most = Math.max(1, ...counts);
  plot.dataset.counts = counts.join(',');
  plot.replaceChildren();
  const binX = (k) => (k * width) / BINS;
  counts.forEach((n, k) => {
    const h = scale(n);
    svg('rect', {
      x: binX(k), y: HISTOGRAM_BARS - h, width: width / BINS, height: h,
      fill: `rgb(${colourAt(map, (k + 0.5) / BINS)})`,
    }, plot);
    const outside = k === 0 ? below : k === BINS - 1 ? above : 0;
    if (outside) {
      const o = h - scale(n - outside);
      svg('rect', { x: binX(k), y: HISTOGRAM_BARS - h, width: width / BINS, height: o,
        fill: '#bbb', class: 'outside' }, plot);
    }
  });
  // The count axis: round counts (powers of ten on the logarithmic scale)
  // as lines across the bars, their counts at the left.
  const countTicks = log ? [1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7].filter((c) => c <= most)
      : roundTicks(0, most, 2).filter((c) => c > 0);
  for (const c of countTicks) {
    const y = HISTOGRAM_BARS - scale(c);
    svg('line', { x1: 0, x2: width, y1: y, y2: y, stroke: 'rgba(0,0,0,0.15)' }, plot);
    svg('text', { x: 2, y: y + 10, class: 'count', stroke: '#fff', 'stroke-width': 3,
      'paint-order': 'stroke', 'data-count': c }, plot).textContent = c;
  }
  svg('line', { x1: 0, x2: width, y1: HISTOGRAM_BARS + 0.5, y2: HISTOGRAM_BARS + 0.5, stroke: '#888' }, plot);
  const [l, h] = widened(low, high);
  for (const [x, anchor, v] of [[0, 'start', l], [width / 2, 'middle', (l + h) / 2], [width, 'end', h]]) {
    svg('line', { x1: x, x2: x, y1: HISTOGRAM_BARS, y2: HISTOGRAM_BARS + 4, stroke: '#888' }, plot);
    const label = svg('text', { x, y: HISTOGRAM_BARS + 15, 'text-anchor': anchor, 'data-value': format(v) },
        plot);
    label.textContent = readable(v, view, (h - l) / BINS);
  }
  const binAt = (event) => Math.min(BINS - 1, Math.max(0, Math.floor((event.offsetX / width) * BINS)));
  const selection = svg('rect', { y: 0, height: HISTOGRAM_BARS, fill: 'rgba(0,120,255,0.2)',
    stroke: '#06c', width: 0, visibility: 'hidden' }, plot);
  const select = (a, b) => {
    selection.setAttribute('x', binX(Math.min(a, b)));
    selection.setAttribute('width', binX(Math.max(a, b) + 1) - binX(Math.min(a, b)));
    selection.setAttribute('visibility', a === b ? 'hidden' : 'visible');
  };
  plot.onmousedown = (event) => {
    if (event.button === 0) histogramDrag = { from: binAt(event), to: binAt(event), edge };
  };
  plot.onmousemove = (event) => {
    const k = binAt(event), bin = edge(1) - edge(0);
    if (histogramDrag) select(histogramDrag.from, histogramDrag.to = k);
    const outside = k === 0 && below ? `, ${below} below the range`
        : k === BINS - 1 && above ? `, ${above} above the range` : '';
    showValue($('histogram-readout'),
        `${readable(edge(k), view, bin)} to ${readable(edge(k + 1), view, bin)}: ${counts[k]}${outside}`,
        `${withUnit(edge(k))} to ${withUnit(edge(k + 1))}: ${counts[k]}${outside}`);
  };
  plot.onmouseleave = () => showValue($('histogram-readout'), '', '');
  plot.ondblclick = () => { resetAuto(); draw(); };
}

// Each pinned spot's value in every frame of the source, against the
// frame's time (the timing table's, else its index), one line a spot in its
// colour. Its place is kept while no spot is pinned. A live source's frames
// change as they come: the values are kept for the frames they were read
// from, the first one's index and their count.
const spotSeries = new Map();  // pixel index: its values, frame by frame
function seriesOf(i) {
  let values = spotSeries.get(i);
  const first = source.count() ? source.index(0) : null;
  if (!values || values.length !== source.count() || values.first !== first) {
    values = Array.from({ length: source.count() }, (_, k) => frameValue(k, i));
    values.first = first;
    spotSeries.set(i, values);
  }
  return values;
}

// Round values from `low` to `high`, about `count` of them: 1, 2 or 5
// times a power of ten apart.
function roundTicks(low, high, count) {
  const rough = (high - low) / count || 1, power = 10 ** Math.floor(Math.log10(rough));
  const step = [1, 2, 5, 10].map((m) => m * power).find((m) => m >= rough * (1 - 1e-9));
  const ticks = [];
  for (let k = Math.ceil(low / step - 1e-9); k * step <= high + step * 1e-9; ++k) {
    ticks.push(Number((k * step).toPrecision(12)));
  }
  return ticks;
}

// A time as people read it: in ms below a second, else in s, with at most
// three decimals.
const seconds = (ms) => (Math.abs(ms) < 1000 ? `${Number(ms.toFixed(3))} ms`
    : `${Number((ms / 1000).toFixed(3))} s`);

function drawSpotPlot() {
  const plot = $('spot-plot');
  if (!plot) return;
  plot.replaceChildren();
  const width = Number(plot.getAttribute('width')), height = Number(plot.getAttribute('height'));
  const left = 90, bottom = 20, n = source.count();
  const timed = n > 0 && source.ms(0) !== null;
  const at = Array.from({ length: n }, (_, k) => (timed ? source.ms(k) : source.index(k)));
  svg('rect', { x: left, y: 0, width: width - left, height: height - bottom, fill: '#fafafa' }, plot);
  const text = (x, y, anchor, words) => { svg('text', { x, y, 'text-anchor': anchor }, plot).textContent = words; };
  // Each spot, then what is plotted beside them (the boxes' means, S2 − S1).
  const lines = spots.map(([x, y, colour], s) => ({ name: `(${x}, ${y})`, legend: `S${s + 1} (${x}, ${y})`, values: seriesOf(y * W + x),
    colour, attributes: { 'data-spot': s, 'data-values': seriesOf(y * W + x).map(format).join(',') } }))
      .concat(n ? plottedBeside() : []);
  if (!lines.length || !n) {
    text((width + left) / 2, (height - bottom) / 2, 'middle', 'Click the picture to plot a spot over time');
    return;
  }
  // A loop, not Math.min(...): a long recording's values are more arguments
  // than a call takes. A line of its own scale (a difference) has its ends
  // on the right.
  const extent = (all) => {
    let low = Infinity, high = -Infinity;
    for (const { values } of all) {
      for (const v of values) {
        if (v < low) low = v;
        if (v > high) high = v;
      }
    }
    return high >= low ? widened(low, high) : [0, 1];
  };
  const [low, high] = extent(lines.filter((l) => !l.own));
  const own = lines.filter((l) => l.own), [ownLow, ownHigh] = extent(own);
  const first = at[0], span = at[n - 1] - first || 1;
  const px = (k) => left + ((at[k] - first) / span) * (width - left - 8);
  const py = (v) => 6 + ((high - v) / (high - low)) * (height - bottom - 12);
  const pyOwn = (v) => 6 + ((ownHigh - v) / (ownHigh - ownLow)) * (height - bottom - 12);
  // The legend's rows, left to right, then the ends of a line of its own
  // scale on the right under them.
  const perRow = Math.max(1, Math.floor((width - left - 8) / 96));
  lines.forEach((line, s) => {
    svg('text', { x: left + 6 + (s % perRow) * 96, y: 12 + Math.floor(s / perRow) * 12,
      fill: line.colour, class: 'legend' }, plot).textContent = line.legend || line.name;
  });
  if (own.length) {
    text(width - 10, 14 + Math.ceil(lines.length / perRow) * 12, 'end',
        `S2 − S1 ${readable(ownHigh, 'frame')}`);
    text(width - 10, height - bottom - 2, 'end', `S2 − S1 ${readable(ownLow, 'frame')}`);
  }
  // The axes: round values with a grid; the time in seconds (the frame's
  // index without a timing table); a legend naming each line, in rows.
  const grid = (attributes) => svg('line', { ...attributes, stroke: '#e2e2e2' }, plot);
  for (const v of roundTicks(low, high, 4)) {
    grid({ x1: left, x2: width - 8, y1: py(v), y2: py(v) });
    text(left - 4, py(v) + 4, 'end', readable(v, 'frame'));
  }
  const scaleOf = timed ? 1000 : 1;
  for (const t of roundTicks(first / scaleOf, at[n - 1] / scaleOf, 6)) {
    const x = left + ((t * scaleOf - first) / span) * (width - left - 8);
    grid({ x1: x, x2: x, y1: 0, y2: height - bottom });
    const label = svg('text', { x, y: height - 4, 'text-anchor': 'middle', class: 'time',
      'data-at': t }, plot);
    label.textContent = timed ? `${t} s` : `${t}`;
  }
  if (!timed) text(left - 4, height - 4, 'end', 'frame');
  svg('line', { x1: px(current), x2: px(current), y1: 0, y2: height - bottom, stroke: '#999' }, plot);
  for (const line of lines) {
    const y = line.own ? pyOwn : py;
    svg('polyline', {
      ...line.attributes, fill: 'none', stroke: line.colour, 'stroke-width': 1.5,
      'stroke-dasharray': line.own ? '4 3' : 'none',
      points: line.values.map((v, k) => `${px(k)},${y(v)}`).join(' '),
    }, plot);
  }
  // Hovering tells the nearest frame and each spot's value in it.
  plot.onmousemove = (event) => {
    let k = 0;
    for (let j = 1; j < n; ++j) {
      if (Math.abs(px(j) - event.offsetX) < Math.abs(px(k) - event.offsetX)) k = j;
    }
    const frame = `frame ${source.index(k)}`;
    const plotted = lines.filter((l) => !l.own);
    showValue($('spot-readout'),
        frame + (timed ? ` (${seconds(at[k])})` : '') + ': ' +
            plotted.map((l) => `${l.name} ${readable(l.values[k], 'frame')}`).join(', '),
        frame + (timed ? ` (${format(at[k])} ms)` : '') + ': ' +
            plotted.map((l) => `${l.name} ${withUnit(l.values[k], 'frame')}`).join(', '));
  };
  plot.onmouseleave = () => showValue($('spot-readout'), '', '');
}
