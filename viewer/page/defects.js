// Each class of the defect map: its colour, its sign in the legend, and its
// marker as strokes around the pixel, in units of the marker's half side.
const DEFECT_CLASSES = {
  stuck: ['#0c0', '\u25a1', [[-1, -1, 1, -1, 1, 1, -1, 1, -1, -1]]],
  noisy: ['#f0f', '\u25c7', [[0, -1, 1, 0, 0, 1, -1, 0, 0, -1]]],
  hot: ['#f90', '\u25b3', [[0, -1, 1, 1, -1, 1, 0, -1]]],
  cold: ['#0cf', '\u25bd', [[-1, -1, 1, -1, 0, 1, -1, -1]]],
  column: ['#ff0', '\u2016', [[-1, -1, -1, 1], [1, -1, 1, 1]]],
  row: ['#0f8', '\u2550', [[-1, -1, 1, -1], [-1, 1, 1, 1]]],
  weak: ['#a6f', '\u25cb', [[-0.4, -1, 0.4, -1, 1, -0.4, 1, 0.4, 0.4, 1, -0.4, 1, -1, 0.4, -1, -0.4, -0.4, -1]]],
  strong: ['#f6a', '\u2715', [[-1, -1, 1, 1], [1, -1, -1, 1]]],
};

function drawDefects(g) {
  const r = Z / 2 + 3;
  g.lineWidth = 2;
  for (const [name, [colour, , strokes]] of Object.entries(DEFECT_CLASSES)) {
    g.strokeStyle = colour;
    g.beginPath();
    for (const i of d.defects[name] || []) {
      const cx = (i % W) * Z + Z / 2, cy = Math.floor(i / W) * Z + Z / 2;
      for (const s of strokes) {
        g.moveTo(cx + s[0] * r, cy + s[1] * r);
        for (let k = 2; k < s.length; k += 2) g.lineTo(cx + s[k] * r, cy + s[k + 1] * r);
      }
    }
    g.stroke();
  }
}

function showLegend() {
  const found = Object.entries(DEFECT_CLASSES).filter(([name]) => d.defects[name]);
  $('defect-legend').replaceChildren(...found.map(([name, [colour, sign]]) => {
    const item = document.createElement('span');
    const mark = document.createElement('b');
    mark.style.color = colour;
    mark.textContent = sign;
    const n = d.defects[name].length;
    item.append(mark, ` ${name}: ${n} pixel${n === 1 ? '' : 's'}`);
    return item;
  }));
  if (!found.length) $('defect-legend').textContent = 'none found';
}
