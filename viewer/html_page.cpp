/*
 * Builds one self-contained HTML page for a frame or a recording: static markup and style, then a
 * script fed by a JSON literal that carries the palettes, base64 sample data, units, range and
 * report marks. In the browser, the script decodes the samples into typed arrays. It redraws the
 * zoomed canvas, colour bar, extreme boxes, suspect circles and pinned spots whenever the palette,
 * range, view or frame changes. heldFrames picks which frames of a long recording go into the
 * page, and htmlPage assembles the text and writes the page's own byte count into it.
 */
#include "viewer/html_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "cli/text.h"

namespace {

using Json = nlohmann::ordered_json;

// Standard alphabet with '=' padding: every three bytes make four digits, e.g. 5 bytes give 8
// characters, the last one '='. Bytes past the end read as zero, so a partial group never indexes
// beyond size.
std::string base64(const void* data, std::size_t size) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string out;
  // Four digits for every started group of three bytes.
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    const unsigned chunk =
        bytes[i] << 16 | (i + 1 < size ? bytes[i + 1] << 8 : 0) | (i + 2 < size ? bytes[i + 2] : 0);
    out += kDigits[chunk >> 18 & 63];
    out += kDigits[chunk >> 12 & 63];
    out += i + 1 < size ? kDigits[chunk >> 6 & 63] : '=';
    out += i + 2 < size ? kDigits[chunk & 63] : '=';
  }
  return out;
}

// Escapes the characters that could open or close a tag, start an entity or end a double-quoted
// attribute; a single quote passes unchanged.
std::string escapeHtml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Any value other than gray or iron is named inferno; the names match the palette select's option
// values.
const char* mapName(Colormap map) {
  return map == Colormap::gray ? "gray" : map == Colormap::iron ? "iron" : "inferno";
}

// The page's data as a script literal: nothing in it may end the script.
std::string scriptData(const PageContent& c) {
  // Keyed by the same names the select offers, so the script's colourAt can look up the stops by
  // the chosen option.
  Json palettes = Json::object();
  for (const Colormap map : {Colormap::inferno, Colormap::iron, Colormap::gray}) {
    Json stops = Json::array();
    for (const Rgb& s : paletteStops(map)) stops.push_back({s.r, s.g, s.b});
    palettes[mapName(map)] = stops;
  }
  Json frames = Json::array();
  // Each held frame's bytes as the file holds them; the script views them as Int32Array or
  // Uint16Array according to kind.
  for (const std::string& f : c.frames) frames.push_back(base64(f.data(), f.size()));
  const Report& r = c.report;
  Json suspects = Json::array();
  for (const Suspect& s : r.suspects.first) suspects.push_back({s.x, s.y, s.why});
  Json data = {
      {"width", r.width},
      {"height", r.height},
      {"zoom", c.zoom},
      {"kind", r.kind == FrameKind::temperature ? "temperature" : "filtered raw"},
      {"scale", c.units.scale},
      {"offset", c.units.offset},
      {"unit", c.units.name},
      {"map", mapName(c.map)},
      {"range", c.rangeGiven ? Json{c.low, c.high} : Json(nullptr)},
      {"palettes", palettes},
      {"frames", frames},
      {"held", c.held},
      {"frameCount", r.frames},
      {"heldMs", c.heldMs},
      {"mean", c.mean.empty() ? Json(nullptr) : Json(base64(c.mean.data(), c.mean.size() * 8))},
      {"noise", c.noise.empty() ? Json(nullptr) : Json(base64(c.noise.data(), c.noise.size() * 8))},
      {"minimum", {r.minimum.x, r.minimum.y}},
      {"maximum", {r.maximum.x, r.maximum.y}},
      {"suspects", suspects},
  };
  // '<' stands only inside strings in JSON: written as \u003c there, no user
  // text can open or close a tag or a comment in the script ("</script>",
  // "<!--").
  std::string text;
  // Compact output; error_handler_t::replace puts U+FFFD for invalid UTF-8 in user text instead of
  // throwing.
  for (const char c : data.dump(-1, ' ', false, Json::error_handler_t::replace)) {
    if (c == '<') {
      text += "\\u003c";
    } else {
      text += c;
    }
  }
  return text;
}

// #frame and #marks are stacked at the same origin, and #marks ignores the pointer, so mouse
// events reach the frame canvas beneath it.
constexpr const char* kStyle = R"(
body { font: 14px system-ui, sans-serif; margin: 16px; display: flex; gap: 24px;
       flex-wrap: wrap; align-items: flex-start; color: #111; }
#stage { position: relative; }
#frame, #marks { position: absolute; left: 0; top: 0; }
#marks { pointer-events: none; }
#bar { display: block; margin-top: 8px; }
#bar-labels { display: flex; justify-content: space-between; font-variant-numeric: tabular-nums; }
#readout { min-height: 1.4em; margin: 8px 0; font-variant-numeric: tabular-nums; }
.controls { display: flex; flex-wrap: wrap; gap: 12px; align-items: center; margin: 8px 0; }
input[type=number] { width: 9em; }
#report { background: #f4f4f4; padding: 8px; margin: 0; white-space: pre-wrap; max-width: 34em; }
#spots { margin: 4px 0; padding-left: 1.4em; font-variant-numeric: tabular-nums; }
.note { color: #555; max-width: 40em; }
)";

// Everything the page does, from the data above: drawing with the same
// palettes and number formatting as thermal-frame's PNG and report.
constexpr const char* kScript = R"(
'use strict';
const d = DATA;
const $ = (id) => document.getElementById(id);
const W = d.width, H = d.height, Z = d.zoom;

function decode(text, Type) {
  const bytes = atob(text);
  const raw = new Uint8Array(bytes.length);
  for (let i = 0; i < bytes.length; ++i) raw[i] = bytes.charCodeAt(i);
  return new Type(raw.buffer);
}
const frames = d.frames.map((f) => decode(f, d.kind === 'temperature' ? Int32Array : Uint16Array));
const mean = d.mean ? decode(d.mean, Float64Array) : null;
const noise = d.noise ? decode(d.noise, Float64Array) : null;

// As C's "%.10g": up to 10 significant digits, no trailing zeros.
function format(v) {
  if (v === 0) return '0';
  if (!isFinite(v)) return String(v);
  const exponent = Number(v.toExponential(9).split('e')[1]);
  const strip = (s) => (s.includes('.') ? s.replace(/0+$/, '').replace(/\.$/, '') : s);
  if (exponent < -4 || exponent >= 10) {
    const [mantissa] = v.toExponential(9).split('e');
    const e = Math.abs(exponent);
    return strip(mantissa) + 'e' + (exponent < 0 ? '-' : '+') + (e < 10 ? '0' : '') + e;
  }
  return strip(v.toFixed(9 - exponent));
}
const withUnit = (v) => format(v) + (d.unit ? ' ' + d.unit : '');

// The palettes' stops, interpolated exactly as the PNG's are.
function colourAt(map, t) {
  t = isNaN(t) ? 0 : Math.min(1, Math.max(0, t));
  const stops = d.palettes[map];
  const at = t * (stops.length - 1);
  const i = Math.min(Math.floor(at), stops.length - 2);
  const f = at - i;
  return [0, 1, 2].map((c) => Math.round(stops[i][c] + (stops[i + 1][c] - stops[i][c]) * f));
}

let view = d.mean ? 'mean' : 'frame';
let current = 0;
const spots = [];

function valueAt(i) {
  if (view === 'mean') return mean[i] * d.scale + d.offset;
  if (view === 'noise') return noise[i] * d.scale;
  return frames[current][i] * d.scale + d.offset;
}

function planeRange() {
  let low = Infinity, high = -Infinity;
  for (let i = 0; i < W * H; ++i) {
    const v = valueAt(i);
    low = Math.min(low, v);
    high = Math.max(high, v);
  }
  return [low, high];
}

function resetRange() {
  const [low, high] = view === 'frame' && d.range ? d.range : planeRange();
  $('range-low').value = low;
  $('range-high').value = high;
}

function draw() {
  const low = Number($('range-low').value), high = Number($('range-high').value);
  const map = $('colormap').value;
  const uniform = !(high > low);
  const place = (v) => (uniform ? 0.5 : (v - low) / (high - low));
  const canvas = $('frame');
  const image = canvas.getContext('2d').createImageData(W * Z, H * Z);
  for (let y = 0; y < H; ++y) {
    for (let x = 0; x < W; ++x) {
      const [r, g, b] = colourAt(map, place(valueAt(y * W + x)));
      for (let dy = 0; dy < Z; ++dy) {
        let p = ((y * Z + dy) * W * Z + x * Z) * 4;
        for (let dx = 0; dx < Z; ++dx, p += 4) {
          image.data[p] = r;
          image.data[p + 1] = g;
          image.data[p + 2] = b;
          image.data[p + 3] = 255;
        }
      }
    }
  }
  canvas.getContext('2d').putImageData(image, 0, 0);
  const bar = $('bar');
  const barImage = bar.getContext('2d').createImageData(bar.width, bar.height);
  for (let x = 0; x < bar.width; ++x) {
    const [r, g, b] = colourAt(map, uniform ? 0.5 : bar.width > 1 ? x / (bar.width - 1) : 0);
    for (let y = 0; y < bar.height; ++y) barImage.data.set([r, g, b, 255], (y * bar.width + x) * 4);
  }
  bar.getContext('2d').putImageData(barImage, 0, 0);
  $('bar-low').textContent = withUnit(low);
  $('bar-high').textContent = uniform ? '' : withUnit(high);
  drawMarks();
  showSpots();
}

function drawMarks() {
  const g = $('marks').getContext('2d');
  g.clearRect(0, 0, W * Z, H * Z);
  g.lineWidth = 2;
  const box = (x, y, colour) => {
    g.strokeStyle = colour;
    g.strokeRect(x * Z - 3, y * Z - 3, Z + 6, Z + 6);
  };
  if (view !== 'noise') {
    box(d.minimum[0], d.minimum[1], '#39f');
    box(d.maximum[0], d.maximum[1], '#f33');
  }
  g.strokeStyle = '#0c0';
  for (const [x, y] of d.suspects) {
    g.beginPath();
    g.arc(x * Z + Z / 2, y * Z + Z / 2, Z + 2, 0, 2 * Math.PI);
    g.stroke();
  }
  g.strokeStyle = '#fff';
  for (const [x, y] of spots) {
    const cx = x * Z + Z / 2, cy = y * Z + Z / 2;
    g.beginPath();
    g.moveTo(cx - 6, cy); g.lineTo(cx + 6, cy); g.moveTo(cx, cy - 6); g.lineTo(cx, cy + 6);
    g.stroke();
  }
}

function showSpots() {
  $('spots').replaceChildren(...spots.map(([x, y]) => {
    const item = document.createElement('li');
    item.textContent = `(${x}, ${y}) ${withUnit(valueAt(y * W + x))}`;
    return item;
  }));
}

function pixelOf(event) {
  const rect = $('frame').getBoundingClientRect();
  const x = Math.floor((event.clientX - rect.left) / Z), y = Math.floor((event.clientY - rect.top) / Z);
  return x >= 0 && x < W && y >= 0 && y < H ? [x, y] : null;
}

$('frame').addEventListener('mousemove', (event) => {
  const p = pixelOf(event);
  $('readout').textContent = p ? `(${p[0]}, ${p[1]}) ${withUnit(valueAt(p[1] * W + p[0]))}` : '';
});
$('frame').addEventListener('mouseleave', () => { $('readout').textContent = ''; });
$('frame').addEventListener('click', (event) => {
  const p = pixelOf(event);
  if (!p || spots.some(([x, y]) => x === p[0] && y === p[1])) return;
  if (spots.length === 5) spots.shift();
  spots.push(p);
  drawMarks();
  showSpots();
});
$('colormap').value = d.map;
$('colormap').addEventListener('change', draw);
$('range-low').addEventListener('input', draw);
$('range-high').addEventListener('input', draw);

if (frames.length > 1 || d.mean) {
  const index = $('frame-index');
  const label = () => {
    $('frame-label').textContent = view === 'frame'
        ? `frame ${d.held[current]} of ${d.frameCount}` : `${view} of ${d.frameCount} frames`;
  };
  index.addEventListener('input', () => {
    current = Number(index.value);
    if (view !== 'frame') { view = 'frame'; $('view').value = 'frame'; resetRange(); }
    label();
    draw();
  });
  $('view').value = view;
  $('view').addEventListener('change', () => { view = $('view').value; resetRange(); label(); draw(); });
  let timer = null;
  const step = () => {
    const next = (current + 1) % frames.length;
    const wait = next === 0 ? 40
        : d.heldMs.length ? d.heldMs[next] - d.heldMs[current] : (d.held[next] - d.held[current]) * 40;
    index.value = next;
    index.dispatchEvent(new Event('input'));
    timer = setTimeout(step, Math.max(1, wait));
  };
  $('play').addEventListener('click', () => {
    if (timer) { clearTimeout(timer); timer = null; $('play').textContent = 'Play'; return; }
    $('play').textContent = 'Pause';
    timer = setTimeout(step, 0);
  });
  label();
}
resetRange();
draw();
)";

}  // namespace

// Picks at most `most` frame indices: all of them when they fit, else evenly spaced from 0 to
// count - 1 inclusive, rounded to nearest. For example, count 100 and most 4 give 0, 33, 66, 99.
// most == 1 is handled alone because most - 1 would be a zero divisor.
std::vector<long long> heldFrames(long long count, long long most) {
  std::vector<long long> held;
  if (count <= most) {
    for (long long i = 0; i < count; ++i) held.push_back(i);
  } else if (most == 1) {
    held.push_back(0);
  } else {
    for (long long k = 0; k < most; ++k) {
      held.push_back(static_cast<long long>(
          std::llround(static_cast<double>(k) * static_cast<double>(count - 1) /
                       static_cast<double>(most - 1))));
    }
  }
  return held;
}

// Order matters: style, then the markup with every id the script looks up, then the script last,
// so each element exists when it runs.
std::string htmlPage(const PageContent& c) {
  const Report& r = c.report;
  const bool recording = r.recording;
  // Canvas size in pixels: each sample becomes a zoom by zoom block, as the script draws it.
  const int w = r.width * c.zoom, h = r.height * c.zoom;
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // The file name is escaped so it cannot add markup to the title.
  page += "<title>thermal-frame: " + escapeHtml(printable(r.file)) + "</title>\n";
  page += std::string("<style>") + kStyle + "</style>\n</head>\n<body>\n";
  // The column is never narrower than 560 px, whatever the zoom.
  page += "<div style=\"max-width:" + std::to_string(std::max(w, 560)) + "px\">\n";
  page += "<div id=\"stage\" style=\"width:" + std::to_string(w) +
          "px;height:" + std::to_string(h) + "px\">\n";
  page += "<canvas id=\"frame\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
          "\"></canvas>\n";
  page += "<canvas id=\"marks\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
          "\"></canvas>\n</div>\n";
  page += "<canvas id=\"bar\" width=\"" + std::to_string(w) + "\" height=\"16\"></canvas>\n";
  page += "<div id=\"bar-labels\" style=\"width:" + std::to_string(w) +
          "px\"><span id=\"bar-low\"></span><span id=\"bar-high\"></span></div>\n";
  page += "<div id=\"readout\"></div>\n";
  page +=
      "<div class=\"controls\">\n<label>Palette <select id=\"colormap\">"
      "<option value=\"inferno\">inferno</option><option value=\"iron\">iron</option>"
      "<option value=\"gray\">gray</option></select></label>\n";
  page +=
      "<label>Range <input id=\"range-low\" type=\"number\" step=\"any\"> to "
      "<input id=\"range-high\" type=\"number\" step=\"any\"></label>\n</div>\n";
  // Only recordings get the view selector, frame slider and play button, which the script uses
  // when it holds more than one frame or a mean.
  if (recording) {
    page +=
        "<div class=\"controls\">\n<label>Show <select id=\"view\">"
        "<option value=\"frame\">frame</option><option value=\"mean\">mean</option>"
        "<option value=\"noise\">noise</option></select></label>\n";
    // The slider runs over indices into the held frames, not over frame numbers; the script labels
    // them through held. Needs at least one held frame, since size() - 1 is unsigned.
    page += "<input id=\"frame-index\" type=\"range\" min=\"0\" max=\"" +
            std::to_string(c.frames.size() - 1) + "\" value=\"0\">\n";
    page += "<button id=\"play\">Play</button> <span id=\"frame-label\"></span>\n</div>\n";
  }
  page +=
      "<p class=\"note\">Point at the picture to read a value; click to pin up to five "
      "spots. Boxes mark the coldest (blue) and hottest (red) pixels";
  page += recording ? ", circles the suspect pixels.</p>\n" : ".</p>\n";
  page += "<ol id=\"spots\"></ol>\n</div>\n<div>\n";
  // The report goes in a pre, escaped, so its line layout is kept.
  page += "<pre id=\"report\">" + escapeHtml(c.reportText) + "</pre>\n";
  if (recording) {
    // The spacing is mentioned only when frames were left out, e.g. "4 of the 100 frames, evenly
    // spaced from frame 0 to frame 99".
    page += "<p class=\"note\" id=\"held\">This page holds " + std::to_string(c.frames.size()) +
            " of the " + std::to_string(r.frames) + " frames" +
            (static_cast<long long>(c.frames.size()) < r.frames
                 ? ", evenly spaced from frame 0 to frame " + std::to_string(r.frames - 1)
                 : "") +
            ", and each pixel's mean and noise over all of them.</p>\n";
  }
  page += "<p class=\"note\" id=\"size\">This page is ";
  // The page is split where its own byte count goes, so both parts' sizes are known before the
  // number is written.
  const std::string rest = " bytes.</p>\n</div>\n<script>\nconst DATA = " + scriptData(c) + ";\n" +
                           kScript + "</script>\n</body>\n</html>\n";

  // The page states its own size: the number's digits are part of it.
  std::size_t size = page.size() + rest.size();
  // Iterates to a fixed point: each pass adds the digit count of the last estimate. For example,
  // 9998 bytes without the number gives 10002, then 10003, which stays, because its digit count no
  // longer changes.
  for (int i = 0; i < 3; ++i) size = page.size() + rest.size() + std::to_string(size).size();
  // The number lands between the two parts, so the returned string is exactly the stated size.
  return page + std::to_string(size) + rest;
}
