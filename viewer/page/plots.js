// A new element of `parent`, an SVG element of the page, in its namespace.
function svg(name, attributes, parent) {
  const e = document.createElementNS(parent.namespaceURI, name);
  for (const key in attributes) e.setAttribute(key, attributes[key]);
  parent.append(e);
  return e;
}

// A range of one value made one of some width, as NumPy makes it (half a
// unit each way), or wider where half a unit is below a double's precision.
function widened(low, high) {
  if (low !== high) return [low, high];
  const pad = Math.max(0.5, Math.abs(low) * 2 ** -40);
  return [low - pad, high + pad];
}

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
  if (!(high > low)) return { counts, edge };
  for (let i = 0; i < W * H; ++i) {
    const v = valueAt(i);
    if (isNaN(v)) continue;
    let k = Math.min(BINS - 1, Math.max(0, Math.floor((v - low) / step)));
    if (k > 0 && v < edge(k)) --k;
    else if (k < BINS - 1 && v >= edge(k + 1)) ++k;
    ++counts[k];
  }
  return { counts, edge };
}

function drawHistogram(low, high, map) {
  const plot = $('histogram');
  const width = Number(plot.getAttribute('width')), height = Number(plot.getAttribute('height'));
  const { counts, edge } = histogram(low, high);
  const most = Math.max(1, ...counts);
  plot.dataset.counts = counts.join(',');
  plot.replaceChildren();
  counts.forEach((n, k) => {
    const h = (n / most) * height;
    svg('rect', {
      x: (k * width) / BINS, y: height - h, width: width / BINS, height: h,
      fill: `rgb(${colourAt(map, (k + 0.5) / BINS)})`,
    }, plot);
  });
  // A click picks a bin by where it falls, empty bins included.
  plot.onclick = (event) => {
    const k = Math.min(BINS - 1, Math.floor((event.offsetX / width) * BINS));
    $('range-low').value = edge(k);
    $('range-high').value = edge(k + 1);
    draw();
  };
}

// Each pinned spot's value in every held frame, against the frame's time
// (the timing table's, else its index), one line a spot in its colour.
function drawSpotPlot() {
  const plot = $('spot-plot');
  if (!plot) return;
  plot.replaceChildren();
  plot.style.display = spots.length ? '' : 'none';
  if (!spots.length) return;
  const width = Number(plot.getAttribute('width')), height = Number(plot.getAttribute('height'));
  const left = 90, bottom = 20, timed = d.heldMs.length > 0;
  const at = timed ? d.heldMs : d.held;
  const series = spots.map(([x, y]) => frames.map((f, k) => frameValue(k, y * W + x)));
  // A loop, not Math.min(...): a long recording's values are more arguments
  // than a call takes.
  let low = Infinity, high = -Infinity;
  for (const v of series.flat()) {
    if (v < low) low = v;
    if (v > high) high = v;
  }
  [low, high] = widened(low, high);
  const first = at[0], span = at[at.length - 1] - first || 1;
  const px = (k) => left + ((at[k] - first) / span) * (width - left - 8);
  const py = (v) => 6 + ((high - v) / (high - low)) * (height - bottom - 12);
  svg('rect', { x: left, y: 0, width: width - left, height: height - bottom, fill: '#fafafa' }, plot);
  const text = (x, y, anchor, words) => { svg('text', { x, y, 'text-anchor': anchor }, plot).textContent = words; };
  text(left - 4, 14, 'end', withUnit(high, 'frame'));
  text(left - 4, height - bottom, 'end', withUnit(low, 'frame'));
  text(left, height - 4, 'start', timed ? `${format(first)} ms` : `frame ${first}`);
  text(width - 8, height - 4, 'end', timed ? `${format(at[at.length - 1])} ms` : `frame ${at[at.length - 1]}`);
  svg('line', { x1: px(current), x2: px(current), y1: 0, y2: height - bottom, stroke: '#999' }, plot);
  series.forEach((values, s) => {
    svg('polyline', {
      'data-spot': s, 'data-values': values.map(format).join(','), fill: 'none',
      stroke: spots[s][2], 'stroke-width': 1.5, points: values.map((v, k) => `${px(k)},${py(v)}`).join(' '),
    }, plot);
  });
  // Hovering tells the nearest held frame and each spot's value in it.
  plot.onmousemove = (event) => {
    let k = 0;
    for (let j = 1; j < at.length; ++j) {
      if (Math.abs(px(j) - event.offsetX) < Math.abs(px(k) - event.offsetX)) k = j;
    }
    $('spot-readout').textContent = `frame ${d.held[k]}` + (timed ? ` (${format(at[k])} ms)` : '') +
        ': ' + spots.map(([x, y], s) => `(${x}, ${y}) ${withUnit(series[s][k], 'frame')}`).join(', ');
  };
  plot.onmouseleave = () => { $('spot-readout').textContent = ''; };
}
