#include "viewer/page/html_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <utility>

#include "box.js.h"
#include "cli/text.h"
#include "defects.js.h"
#include "frames.js.h"
#include "page.css.h"
#include "page.js.h"
#include "plots.js.h"

namespace thermal_frame {

namespace {

using Json = nlohmann::ordered_json;

std::string base64(const void* data, std::size_t size) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string out;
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

// A class's marker on the defect map: its colour, its sign in the legend,
// and its strokes around the pixel, each a line through x, y pairs in units
// of the marker's half side.
Json markOf(DefectClass c) {
  using Strokes = std::vector<std::vector<double>>;
  const auto mark = [](const char* colour, const char* sign, const Strokes& strokes) {
    return Json{{"colour", colour}, {"sign", sign}, {"strokes", strokes}};
  };
  switch (c) {
    case DefectClass::stuck:
      return mark("#0c0", "\u25a1", {{-1, -1, 1, -1, 1, 1, -1, 1, -1, -1}});
    case DefectClass::noisy:
      return mark("#f0f", "\u25c7", {{0, -1, 1, 0, 0, 1, -1, 0, 0, -1}});
    case DefectClass::hot:
      return mark("#f90", "\u25b3", {{0, -1, 1, 1, -1, 1, 0, -1}});
    case DefectClass::cold:
      return mark("#0cf", "\u25bd", {{-1, -1, 1, -1, 0, 1, -1, -1}});
    case DefectClass::column:
      return mark("#ff0", "\u2016", {{-1, -1, -1, 1}, {1, -1, 1, 1}});
    case DefectClass::row:
      return mark("#0f8", "\u2550", {{-1, -1, 1, -1}, {-1, 1, 1, 1}});
    case DefectClass::weak:
      return mark(
          "#a6f", "\u25cb",
          {{-0.4, -1, 0.4, -1, 1, -0.4, 1, 0.4, 0.4, 1, -0.4, 1, -1, 0.4, -1, -0.4, -0.4, -1}});
    case DefectClass::strong:
      return mark("#f6a", "\u2715", {{-1, -1, 1, 1}, {1, -1, -1, 1}});
  }
  return nullptr;
}

// Every defective pixel, as the defect table lists them, by class: each class
// found, in the classes' order, with its name and marker, and its pixels as
// their indices in row order, which keeps a whole bad column a few hundred
// bytes.
Json defectsJson(const Report& r) {
  std::vector<Json> pixels(std::size(kDefectClasses), Json::array());
  for (const DefectPixel& p :
       r.response ? r.response->defects : r.defects.everyPixel(r.width, r.height)) {
    pixels[static_cast<std::size_t>(p.why)].push_back(static_cast<long long>(p.y) * r.width + p.x);
  }
  Json defects = Json::array();
  for (const DefectClassName& c : kDefectClasses) {
    Json& found = pixels[static_cast<std::size_t>(c.value)];
    if (found.empty()) continue;
    Json entry = {{"name", c.name}};
    entry.update(markOf(c.value));
    entry["pixels"] = std::move(found);
    defects.push_back(std::move(entry));
  }
  return defects;
}

// The page's data as a script literal: nothing in it may end the script.
std::string scriptData(const PageContent& c) {
  Json palettes = Json::object();
  for (const PaletteName& p : kPalettes) {
    Json stops = Json::array();
    for (const Rgb& s : paletteStops(p.map)) stops.push_back({s.r, s.g, s.b});
    palettes[std::string(p.name)] = stops;
  }
  const Report& r = c.report;
  const auto doubles = [](const std::vector<double>* v) {
    return v == nullptr || v->empty() ? Json(nullptr) : Json(base64(v->data(), v->size() * 8));
  };
  Json data = {
      {"width", r.width},
      {"height", r.height},
      {"zoom", c.zoom},
      {"kind", formatOf(r.kind).name},
      {"scale", c.units.scale},
      {"offset", c.units.offset},
      {"unit", c.units.name},
      {"map", nameOf(c.map)},
      {"range", c.rangeGiven ? Json{c.low, c.high} : Json(nullptr)},
      {"palettes", palettes},
      {"dtype", c.dtype},
      {"held", c.held},
      {"frameCount", r.frames},
      {"heldMs", c.heldMs},
      {"mean", doubles(&c.mean)},
      {"noise", doubles(&c.noise)},
      {"responsivity", doubles(r.response ? &r.response->responsivity : nullptr)},
      {"netd", doubles(r.response ? &r.response->netd : nullptr)},
      {"minimum", {r.minimum.x, r.minimum.y}},
      {"maximum", {r.maximum.x, r.maximum.y}},
      {"defects", defectsJson(r)},
  };
  // '<' stands only inside strings in JSON: written as \u003c there, no user
  // text can open or close a tag or a comment in the script ("</script>",
  // "<!--").
  std::string text;
  for (const char c : data.dump(-1, ' ', false, Json::error_handler_t::replace)) {
    if (c == '<') {
      text += "\\u003c";
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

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

std::string htmlPage(const PageContent& c) {
  const Report& r = c.report;
  const bool recording = r.recording;
  const int w = r.width * c.zoom, h = r.height * c.zoom;
  const std::string width = std::to_string(w), height = std::to_string(h);
  // The picture and all that is read off it in one column, at its size; the
  // controls and the report beside it, or under it in a narrow window.
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<title>thermal-frame: " + escapeHtml(printable(r.file)) + "</title>\n";
  page += std::string("<style>") + kPageStyle + "</style>\n</head>\n<body>\n";
  page += "<main id=\"picture\" style=\"width:" + std::to_string(std::max(w, 480)) + "px\">\n";
  page += "<div id=\"stage\" style=\"width:" + width + "px;height:" + height + "px\">\n";
  page += "<canvas id=\"frame\" width=\"" + width + "\" height=\"" + height + "\"></canvas>\n";
  page += "<canvas id=\"marks\" width=\"" + width + "\" height=\"" + height + "\"></canvas>\n</div>\n";
  page += "<canvas id=\"bar\" width=\"" + width + "\" height=\"12\"></canvas>\n";
  page += "<div id=\"bar-labels\" style=\"width:" + width +
          "px\"><span id=\"bar-low\"></span><span id=\"bar-high\"></span></div>\n";
  page += "<div id=\"readout\"></div>\n<div id=\"roi-stats\"></div>\n";
  page += "<svg id=\"histogram\" width=\"" + width + "\" height=\"72\"></svg>\n";
  page += "<div id=\"histogram-readout\"></div>\n";
  if (recording && c.frames.size() > 1) {
    page += "<svg id=\"spot-plot\" width=\"" + std::to_string(std::max(w, 480)) +
            "\" height=\"120\"></svg>\n<div id=\"spot-readout\"></div>\n";
  }
  page += "</main>\n<aside id=\"side\">\n";
  page += "<div class=\"controls\">\n<label>Palette <select id=\"colormap\">";
  for (const PaletteName& p : kPalettes) {
    const std::string name(p.name);
    page += "<option value=\"" + name + "\">" + name + "</option>";
  }
  page += "</select></label>\n<button id=\"zoom-fit\">Fit</button>\n</div>\n";
  page +=
      "<div class=\"controls\">\n<label>Range <input id=\"range-low\" type=\"number\" "
      "step=\"any\"> to <input id=\"range-high\" type=\"number\" step=\"any\"></label>\n"
      "<button id=\"range-auto\">Auto</button><button id=\"range-full\">Full</button>\n"
      "<label><input id=\"histogram-log\" type=\"checkbox\"> Log counts</label>\n</div>\n";
  if (recording) {
    page +=
        "<div class=\"controls\">\n<label>Show <select id=\"view\">"
        "<option value=\"frame\">frame</option><option value=\"mean\">mean</option>"
        "<option value=\"noise\">noise</option>";
    if (r.response) {
      page +=
          "<option value=\"responsivity\">responsivity</option>"
          "<option value=\"netd\">netd</option>";
    }
    page += "</select></label>\n";
    page += "<input id=\"frame-index\" type=\"range\" min=\"0\" max=\"" +
            std::to_string(c.frames.size() - 1) + "\" value=\"0\">\n";
    page += "<button id=\"play\">Play</button> <span id=\"frame-label\"></span>\n</div>\n";
  }
  page +=
      "<div class=\"controls\"><label><input id=\"show-defects\" type=\"checkbox\" checked> "
      "Defects</label> <span id=\"defect-legend\"></span></div>\n";
  page += "<ol id=\"spots\"></ol>\n";
  page +=
      "<p class=\"note\">Point at the picture to read a value; click to pin up to five "
      "spots; drag to measure a box (Escape clears it). The wheel zooms, a drag with Shift "
      "(or the middle button) pans, 0 fits. Boxes mark the coldest (blue) and hottest (red) "
      "pixels. A drag across the histogram sets the range to those bins; a double click goes "
      "back to the auto range.";
  page += recording ? " Arrow keys step through the frames, space plays.</p>\n" : "</p>\n";
  page += "<div id=\"report-pane\">\n";
  if (!c.verdictText.empty()) {
    page += "<pre id=\"verdict\">" + escapeHtml(c.verdictText) + "</pre>\n";
  }
  page += "<pre id=\"report\">" + escapeHtml(c.reportText) + "</pre>\n";
  if (recording) {
    const auto held = static_cast<long long>(c.frames.size());
    const std::string which =
        held == 1 ? "frame 0 of the " + std::to_string(r.frames) + " frames"
        : held < r.frames
            ? std::to_string(held) + " of the " + std::to_string(r.frames) +
                  " frames, evenly spaced from frame 0 to frame " + std::to_string(r.frames - 1)
            : std::to_string(held) + " of the " + std::to_string(r.frames) + " frames";
    page += "<p class=\"note\" id=\"held\">This page holds " + which +
            ", and each pixel's mean and noise over all of them.</p>\n";
  }
  page += "<p class=\"note\" id=\"size\">This page is ";
  // Each frame in an element of its own, which the browser keeps as text
  // until the script asks for it; base64 holds no '<' to end one early.
  std::string rest = " bytes.</p>\n</div>\n</aside>\n";
  for (const std::string& f : c.frames) {
    rest += "<script type=\"text/plain\" class=\"frame\">" + base64(f.data(), f.size()) +
            "</script>\n";
  }
  // The helpers declare functions and constant tables only; page.js, last,
  // draws once they are all in place. Strict mode holds only when it opens
  // the script, so it stands before the data.
  rest += "<script>\n'use strict';\nconst DATA = " + scriptData(c) + ";\n" + kFramesScript +
          kBoxScript + kPlotsScript + kDefectsScript + kPageScript + "</script>\n</body>\n</html>\n";

  // The page states its own size: the number's digits are part of it.
  std::size_t size = page.size() + rest.size();
  for (int i = 0; i < 3; ++i) size = page.size() + rest.size() + std::to_string(size).size();
  return page + std::to_string(size) + rest;
}

}  // namespace thermal_frame
