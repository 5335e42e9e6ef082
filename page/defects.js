// The defect map: each class found, in the order of the page's data, with
// its name, its colour, its sign in the legend, its marker as strokes around
// the pixel (in units of the marker's half side) and its pixels. A marker
// goes around its pixel in two tones, dark under the class's colour, and
// the pixel's own square is kept clear of every marker, so that its colour
// is still seen.

function drawDefects(g) {
  const r = scale / 2 + 4;
  for (const {colour, strokes, pixels} of d.defects) {
    twoTone(g, () => {
      for (const i of pixels) {
        const cx = screenX(i % W) + scale / 2, cy = screenY(Math.floor(i / W)) + scale / 2;
        for (const s of strokes) {
          g.moveTo(cx + s[0] * r, cy + s[1] * r);
          for (let k = 2; k < s.length; k += 2) g.lineTo(cx + s[k] * r, cy + s[k + 1] * r);
        }
      }
    }, colour);
  }
  for (const {pixels} of d.defects) {
    for (const i of pixels) g.clearRect(screenX(i % W), screenY(Math.floor(i / W)), scale, scale);
  }
}

function showLegend() {
  $('defect-legend').replaceChildren(...d.defects.map(({name, colour, sign, pixels}) => {
    const item = document.createElement('span');
    const mark = document.createElement('b');
    mark.style.color = colour;
    mark.textContent = sign;
    const n = pixels.length;
    item.append(mark, ` ${name}: ${n} pixel${n === 1 ? '' : 's'}`);
    return item;
  }));
  if (!d.defects.length) $('defect-legend').textContent = 'none found';
}
