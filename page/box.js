// The boxes measured on the picture: up to 8, each labelled B1, B2, ... (the
// lowest number free) with its corners [x0, y0, x1, y1], both included. The
// one last drawn or grabbed is `roi` too, whose figures #roi-stats shows;
// every box's figures are in the list #boxes, one `.box-figures` each.
const MOST_BOXES = 8;
const boxes = [];  // {label, rect}, in the order they were drawn
const boxColours = ['#ffffff', '#00e5ff', '#ffd000', '#ff4fd8', '#7dff5a', '#ff8a00', '#b9a7ff',
  '#ff5a5a'];

// The figures of a box's pixels, `value(i)` being pixel i's, in row order:
// the first minimum and maximum win, and the standard deviation is the
// population's, as the report's. A NETD map's pixels without a value are
// passed over.
function boxFigures([x0, y0, x1, y1], value = valueAt) {
  let count = 0, sum = 0, min = null, max = null;
  for (let y = y0; y <= y1; ++y) {
    for (let x = x0; x <= x1; ++x) {
      const v = value(y * W + x);
      if (isNaN(v)) continue;
      ++count;
      sum += v;
      if (!min || v < min[0]) min = [v, x, y];
      if (!max || v > max[0]) max = [v, x, y];
    }
  }
  const mean = sum / count;
  let squares = 0;
  for (let y = y0; y <= y1; ++y) {
    for (let x = x0; x <= x1; ++x) {
      const v = value(y * W + x);
      if (!isNaN(v)) squares += (v - mean) * (v - mean);
    }
  }
  return { count, min, max, mean, stddev: Math.sqrt(squares / count) };
}

const boxColour = (box) => boxColours[Number(box.label.slice(1)) - 1];

// A new box of the w x h pixels from column x, row y, cut to the picture;
// with 8 boxes the oldest goes. The box drawn by the mouse is made here too.
function newBox(x, y, w, h) {
  const rect = [Math.max(0, x), Math.max(0, y), Math.min(W - 1, x + w - 1), Math.min(H - 1, y + h - 1)];
  if (!(rect[2] >= rect[0] && rect[3] >= rect[1])) return null;
  if (boxes.length === MOST_BOXES) boxes.shift();
  let n = 1;
  while (boxes.some((b) => b.label === 'B' + n)) ++n;
  const box = { label: 'B' + n, rect };
  boxes.push(box);
  roi = rect;
  return box;
}

// After any change to the boxes: their marks, figures and plot.
function boxesChanged() {
  drawMarks();
  showBox();
  drawSpotPlot();
}

function addBox(x, y, w, h) {
  const box = newBox(x, y, w, h);
  boxesChanged();
  return box ? box.label : null;
}

function deleteBox(box) {
  boxes.splice(boxes.indexOf(box), 1);
  if (roi === box.rect) roi = boxes.length ? boxes[boxes.length - 1].rect : null;
  boxesChanged();
}

// Escape deletes the box last drawn or grabbed, and selects none.
function deleteSelectedBox() {
  const box = boxes.find((b) => b.rect === roi);
  if (box) boxes.splice(boxes.indexOf(box), 1);
  roi = null;
  boxesChanged();
}

// A drag on the picture: from just outside an edge of a box (within 5
// screen pixels of it) moves that edge, from a box's label moves the box,
// else it draws a new box from the pixel pressed to the pixel under the
// pointer, inside a box too.
// What a drag from a box holds: the box, its edges ('lrtb' letters, or
// 'move'), the pixel pressed and the box's corners then.
let grabbed = null;
function grabBox(event) {
  grabbed = null;
  const [sx, sy] = stagePoint(event);
  for (const box of boxes.slice().reverse()) {
    const [x0, y0, x1, y1] = box.rect;
    const left = screenX(x0), right = screenX(x1 + 1), top = screenY(y0), bottom = screenY(y1 + 1);
    if (sx >= left && sx <= left + 22 && sy >= top - 14 && sy < top) {
      grabbed = { box, edges: 'move', from: pixelOf(event, true), rect: box.rect.slice() };
      break;
    }
    const across = sy >= top - 5 && sy <= bottom + 5, along = sx >= left - 5 && sx <= right + 5;
    const edges = (across && sx >= left - 5 && sx < left ? 'l' : '') +
        (across && sx >= right && sx <= right + 5 ? 'r' : '') +
        (along && sy >= top - 5 && sy < top ? 't' : '') + (along && sy >= bottom && sy <= bottom + 5 ? 'b' : '');
    if (edges) {
      grabbed = { box, edges, from: pixelOf(event, true), rect: box.rect.slice() };
      break;
    }
  }
  if (grabbed) roi = grabbed.box.rect;
  return grabbed !== null;
}

let drawing = null;  // the box a drag is drawing
function dragBox(anchor, p) {
  if (grabbed && grabbed.edges === 'move') {
    const [x0, y0, x1, y1] = grabbed.rect;
    const dx = Math.min(W - 1 - x1, Math.max(-x0, p[0] - grabbed.from[0]));
    const dy = Math.min(H - 1 - y1, Math.max(-y0, p[1] - grabbed.from[1]));
    grabbed.box.rect.splice(0, 4, x0 + dx, y0 + dy, x1 + dx, y1 + dy);
  } else if (grabbed) {
    // The edges move as far as the pointer does.
    const r = grabbed.rect.slice(), dx = p[0] - grabbed.from[0], dy = p[1] - grabbed.from[1];
    const within = (v, most) => Math.min(most, Math.max(0, v));
    if (grabbed.edges.includes('l')) r[0] = within(r[0] + dx, W - 1);
    if (grabbed.edges.includes('r')) r[2] = within(r[2] + dx, W - 1);
    if (grabbed.edges.includes('t')) r[1] = within(r[1] + dy, H - 1);
    if (grabbed.edges.includes('b')) r[3] = within(r[3] + dy, H - 1);
    grabbed.box.rect.splice(0, 4, Math.min(r[0], r[2]), Math.min(r[1], r[3]), Math.max(r[0], r[2]),
        Math.max(r[1], r[3]));
  } else {
    if (!drawing) drawing = newBox(anchor[0], anchor[1], 1, 1);
    drawing.rect.splice(0, 4, Math.min(anchor[0], p[0]), Math.min(anchor[1], p[1]),
        Math.max(anchor[0], p[0]), Math.max(anchor[1], p[1]));
  }
  drawMarks();
  showBox();
}

function releaseBox() {
  const changed = drawing || grabbed;
  drawing = null;
  grabbed = null;
  if (changed) drawSpotPlot();
}

function drawBoxes(g) {
  for (const box of boxes) {
    const [x0, y0, x1, y1] = box.rect;
    const colour = boxColour(box);
    twoTone(g, () => g.rect(screenX(x0) - 1.5, screenY(y0) - 1.5, (x1 - x0 + 1) * scale + 3,
        (y1 - y0 + 1) * scale + 3), colour, 1, box.rect === roi ? [] : [4, 3]);
    g.font = 'bold 11px system-ui, sans-serif';
    g.fillStyle = '#000';
    g.fillRect(screenX(x0) - 2, screenY(y0) - 15, g.measureText(box.label).width + 6, 13);
    g.fillStyle = colour;
    g.fillText(box.label, screenX(x0) + 1, screenY(y0) - 4);
  }
}

function showBox() {
  const out = $('roi-stats');
  for (const key in out.dataset) delete out.dataset[key];
  showValue(out, '', '');
  showBoxes();
  // The live page's focus figure (focus.js) follows the box and the frame.
  if (typeof showFocus === 'function') showFocus();
  if (!roi) return;
  const [x0, y0, x1, y1] = roi;
  const f = boxFigures(roi);
  Object.assign(out.dataset, { x0, y0, x1, y1, count: f.count });
  const box = boxes.find((b) => b.rect === roi);
  out.textContent = `${box ? box.label + ' ' : ''}Box (${x0}, ${y0}) to (${x1}, ${y1}): ${f.count} pixels`;
  if (!f.count) return;
  Object.assign(out.dataset, {
    min: format(f.min[0]), max: format(f.max[0]), mean: format(f.mean), stddev: format(f.stddev),
  });
  const figures = (as, spread) => `, min ${as(f.min[0])} at (${f.min[1]}, ${f.min[2]}),` +
      ` max ${as(f.max[0])} at (${f.max[1]}, ${f.max[2]}), mean ${as(f.mean)}, std dev ${spread(f.stddev)}`;
  showValue(out, out.textContent + figures(readable, readableSpread),
      out.textContent + figures(withUnit, withUnit));
}

// A spread or a difference of what is shown, as people read it: a small
// temperature difference in mK.
const readableSpread = (v) => readable(v, view === 'netd' || view === 'responsivity' ? view : 'noise');

// Each box's figures, exact in its data attributes as the JSON report
// writes numbers; a button deletes it.
function showBoxes() {
  const list = $('boxes');
  if (!list) return;
  list.replaceChildren(...boxes.map((box) => {
    const [x0, y0, x1, y1] = box.rect;
    const f = boxFigures(box.rect);
    const item = document.createElement('li');
    item.className = 'box-figures';
    item.style.color = boxColour(box) === '#ffffff' ? '#111' : boxColour(box);
    Object.assign(item.dataset, { label: box.label, box: `${x0},${y0},${x1 - x0 + 1},${y1 - y0 + 1}`,
      pixels: f.count });
    item.textContent = `${box.label} (${x0}, ${y0}) to (${x1}, ${y1}), ${f.count} px`;
    if (f.count) {
      Object.assign(item.dataset, { mean: format(f.mean), min: format(f.min[0]), max: format(f.max[0]),
        std: format(f.stddev), minAt: `${f.min[1]},${f.min[2]}`, maxAt: `${f.max[1]},${f.max[2]}` });
      const figures = (as, spread) => `: mean ${as(f.mean)}, min ${as(f.min[0])} at (${f.min[1]},` +
          ` ${f.min[2]}), max ${as(f.max[0])} at (${f.max[1]}, ${f.max[2]}), std ${spread(f.stddev)} `;
      showValue(item, item.textContent + figures(readable, readableSpread),
          item.textContent + figures(withUnit, withUnit));
    }
    const remove = document.createElement('button');
    remove.className = 'box-delete';
    remove.textContent = '×';
    remove.title = 'Delete ' + box.label;
    remove.addEventListener('click', () => deleteBox(box));
    item.append(remove);
    return item;
  }));
}
