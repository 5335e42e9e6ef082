// The figures of the box's pixels as shown, in row order: the first minimum
// and maximum win, and the standard deviation is the population's, as the
// report's. A NETD map's pixels without a value are passed over.
function boxFigures([x0, y0, x1, y1]) {
  const values = [];
  let min = null, max = null;
  for (let y = y0; y <= y1; ++y) {
    for (let x = x0; x <= x1; ++x) {
      const v = valueAt(y * W + x);
      if (isNaN(v)) continue;
      values.push(v);
      if (!min || v < min[0]) min = [v, x, y];
      if (!max || v > max[0]) max = [v, x, y];
    }
  }
  let sum = 0, squares = 0;
  for (const v of values) sum += v;
  const mean = sum / values.length;
  for (const v of values) squares += (v - mean) * (v - mean);
  return { count: values.length, min, max, mean, stddev: Math.sqrt(squares / values.length) };
}

function showBox() {
  const out = $('roi-stats');
  for (const key in out.dataset) delete out.dataset[key];
  out.textContent = '';
  if (!roi) return;
  const [x0, y0, x1, y1] = roi;
  const f = boxFigures(roi);
  Object.assign(out.dataset, { x0, y0, x1, y1, count: f.count });
  out.textContent = `Box (${x0}, ${y0}) to (${x1}, ${y1}): ${f.count} pixels`;
  if (!f.count) return;
  Object.assign(out.dataset, {
    min: format(f.min[0]), max: format(f.max[0]), mean: format(f.mean), stddev: format(f.stddev),
  });
  out.textContent += `, min ${withUnit(f.min[0])} at (${f.min[1]}, ${f.min[2]}),` +
      ` max ${withUnit(f.max[0])} at (${f.max[1]}, ${f.max[2]}),` +
      ` mean ${withUnit(f.mean)}, std dev ${withUnit(f.stddev)}`;
}
