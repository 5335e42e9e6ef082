// The slanted edge's sharpness (thermal-frame --edge): its MTF curve in
// #mtf, MTF50 and Nyquist marked, and its box on the picture.

// The box the edge was measured in, dashed in green around its pixels.
function drawEdgeBox(g) {
  const s = d.sharpness;
  if (!s) return;
  const [x, y, w, h] = s.box;
  twoTone(g, () => g.rect(screenX(x), screenY(y), w * scale, h * scale), '#3c3', 2, [6, 4]);
}

// The curve from 0 to twice Nyquist against an MTF of 0 to 1, a dashed line
// at Nyquist and one down from where it falls to one half.
function drawMtf() {
  const plot = $('mtf');
  if (!plot || !d.sharpness) return;
  const s = d.sharpness;
  const width = Number(plot.getAttribute('width')), height = Number(plot.getAttribute('height'));
  const left = 30, bottom = 16, top = 6, right = 8;
  const end = s.mtf[s.mtf.length - 1][0];
  let most = 1;
  for (const [, v] of s.mtf) most = Math.max(most, v);
  const px = (f) => left + (f / end) * (width - left - right);
  const py = (v) => top + (1 - v / most) * (height - top - bottom);
  const text = (x, y, anchor, words, attributes = {}) => {
    svg('text', { x, y, 'text-anchor': anchor, ...attributes }, plot).textContent = words;
  };
  svg('rect', { x: left, y: top, width: width - left - right, height: height - top - bottom,
    fill: '#fafafa' }, plot);
  for (const v of [0, 0.5, 1]) {
    svg('line', { x1: left, x2: width - right, y1: py(v), y2: py(v), stroke: '#e2e2e2' }, plot);
    text(left - 4, py(v) + 4, 'end', String(v));
  }
  for (const f of [0, 0.25, 0.5, 0.75, 1]) text(px(f), height - 3, 'middle', String(f));
  svg('polyline', { fill: 'none', stroke: '#d0306a', 'stroke-width': 1.5,
    points: s.mtf.map(([f, v]) => `${px(f)},${py(v)}`).join(' ') }, plot);
  svg('line', { x1: px(0.5), x2: px(0.5), y1: top, y2: height - bottom, stroke: '#555',
    'stroke-dasharray': '4 3', class: 'nyquist' }, plot);
  text(px(0.5) + 3, top + 10, 'start', `Nyquist ${s.mtf_nyquist === null ? 'none' : format(s.mtf_nyquist)}`);
  if (s.mtf50 !== null) {
    svg('polyline', { fill: 'none', stroke: '#36c', 'stroke-dasharray': '4 3', class: 'mtf50',
      points: `${left},${py(0.5)} ${px(s.mtf50)},${py(0.5)} ${px(s.mtf50)},${height - bottom}` }, plot);
    text(px(s.mtf50) + 3, py(0.5) - 4, 'start', `MTF50 ${format(s.mtf50)}`);
  }
}
