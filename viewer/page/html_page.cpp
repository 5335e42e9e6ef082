#include "viewer/page/html_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <utility>

#include "box.js.h"
#include "cli/text.h"
#include "defects.js.h"
#include "formats/file_kind.h"
#include "frames.js.h"
#include "live.js.h"
#include "page.css.h"
#include "page.js.h"
#include "plots.js.h"

namespace thermal_frame {

namespace {

using Json = nlohmann::ordered_json;

std::size_t base64Size(std::size_t bytes) {
  return (bytes + 2) / 3 * 4;
}

// Appends the base64 of `size` bytes to `out`: each 3 bytes two digit pairs
// from a table of every pair, a page's frames being most of what it costs.
void appendBase64(const void* data, std::size_t size, std::string& out) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static const std::array<std::array<char, 2>, 4096> kPairs = [] {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kDigits[i >> 6], kDigits[i & 63]};
    return pairs;
  }();
  const auto* bytes = static_cast<const unsigned char*>(data);
  const std::size_t at = out.size();
  out.resize(at + base64Size(size));
  char* to = out.data() + at;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3, to += 4) {
    const unsigned chunk = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    std::memcpy(to, kPairs[chunk >> 12].data(), 2);
    std::memcpy(to + 2, kPairs[chunk & 4095].data(), 2);
  }
  if (i < size) {
    const unsigned chunk = bytes[i] << 16 | (i + 1 < size ? bytes[i + 1] << 8 : 0);
    to[0] = kDigits[chunk >> 18 & 63];
    to[1] = kDigits[chunk >> 12 & 63];
    to[2] = i + 1 < size ? kDigits[chunk >> 6 & 63] : '=';
    to[3] = '=';
  }
}

// Each frame in an element of its own, which the browser keeps as text until
// the script asks for it; base64 holds no '<' to end one early.
constexpr std::string_view kFrameOpen = "<script type=\"text/plain\" class=\"frame\">";
constexpr std::string_view kFrameClose = "</script>\n";

std::size_t frameElementSize(const PageFrames& f) {
  return kFrameOpen.size() + base64Size(f.bytes) + kFrameClose.size();
}

// A recording's maps of a value a pixel (the mean, the noise, the
// responsivity, the NETD), as doubles, each in an element of its own too
// ("plane-mean"), out of the data's text so that no script has to parse
// them.
struct PixelMap {
  std::string_view name;
  const std::vector<double>* values;
};

std::vector<PixelMap> planesOf(const PageContent& c) {
  std::vector<PixelMap> planes;
  const Report& r = c.report;
  for (const PixelMap p :
       {PixelMap{"mean", &c.mean}, PixelMap{"noise", &c.noise},
        PixelMap{"responsivity", r.response ? &r.response->responsivity : nullptr},
        PixelMap{"netd", r.response ? &r.response->netd : nullptr}}) {
    if (p.values != nullptr && !p.values->empty()) planes.push_back(p);
  }
  return planes;
}

std::string planeOpen(std::string_view name) {
  return "<script type=\"text/plain\" id=\"plane-" + std::string(name) + "\">";
}

std::size_t planesSize(const PageContent& c) {
  std::size_t size = 0;
  for (const PixelMap& p : planesOf(c)) {
    size += planeOpen(p.name).size() + base64Size(p.values->size() * sizeof(double)) +
            kFrameClose.size();
  }
  return size;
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
      {"dtype", c.frames.dtype},
      {"frameBase", c.frames.base},
      {"held", c.held},
      {"frameCount", r.frames},
      {"heldMs", c.heldMs},
      // A live page's frames are not known ahead: it has no extremes to mark.
      {"minimum", c.live ? Json(nullptr) : Json{r.minimum.x, r.minimum.y}},
      {"maximum", c.live ? Json(nullptr) : Json{r.maximum.x, r.maximum.y}},
      {"live", c.live},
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

namespace {

// The page but its frames and its size: what comes before the size's
// digits, and what comes after the frames.
struct PageParts {
  std::string head, tail;
};

PageParts pageParts(const PageContent& c) {
  const Report& r = c.report;
  const bool recording = r.recording;
  const int w = r.width * c.zoom, h = r.height * c.zoom;
  const std::string width = std::to_string(w), height = std::to_string(h);
  // The picture and all that is read off it in one column, at its size; the
  // controls and the report beside it, or under it in a narrow window.
  std::string page(kPageStart);
  // A served page names no icon, else the browser asks for /favicon.ico
  // without the token.
  if (c.live) page += "<link rel=\"icon\" href=\"data:,\">\n";
  page += c.live ? std::string("<title>thermal-record: live</title>\n")
                 : std::string(kPageTitleStart) + escapeHtml(printable(r.file)) + "</title>\n";
  page += std::string("<style>") + kPageStyle + "</style>\n</head>\n<body>\n";
  page += "<main id=\"picture\" style=\"width:" + std::to_string(std::max(w, 480)) + "px\">\n";
  page += "<div id=\"stage\" style=\"width:" + width + "px;height:" + height + "px\">\n";
  page += "<canvas id=\"frame\" width=\"" + width + "\" height=\"" + height + "\"></canvas>\n";
  page +=
      "<canvas id=\"marks\" width=\"" + width + "\" height=\"" + height + "\"></canvas>\n</div>\n";
  page += "<canvas id=\"bar\" width=\"" + width + "\" height=\"12\"></canvas>\n";
  page += "<div id=\"bar-labels\" style=\"width:" + width +
          "px\"><span id=\"bar-low\"></span><span id=\"bar-high\"></span></div>\n";
  page += "<div id=\"readout\"></div>\n<div id=\"roi-stats\"></div>\n";
  page += "<svg id=\"histogram\" width=\"" + width + "\" height=\"72\"></svg>\n";
  page += "<div id=\"histogram-readout\"></div>\n";
  // A live page plots its spots over the frames it has shown.
  if (c.live || (recording && c.held.size() > 1)) {
    page += "<svg id=\"spot-plot\" width=\"" + std::to_string(std::max(w, 480)) +
            "\" height=\"120\"></svg>\n<div id=\"spot-readout\"></div>\n";
  }
  page += "</main>\n<aside id=\"side\">\n";
  if (c.live) {
    page +=
        "<div class=\"controls\"><button id=\"live-pause\">Pause</button> <span "
        "id=\"live-status\" data-index=\"\" data-received=\"0\" data-ended=\"false\">"
        "waiting for the first frame</span></div>\n";
  }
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
            std::to_string(c.held.size() - 1) + "\" value=\"0\">\n";
    page += "<button id=\"play\">Play</button> <span id=\"frame-label\"></span>\n</div>\n";
  }
  page +=
      "<div class=\"controls\"><label><input id=\"show-defects\" type=\"checkbox\" checked> "
      "Defects</label> <span id=\"defect-legend\"></span></div>\n";
  page += "<ol id=\"spots\"></ol>\n";
  page +=
      "<p class=\"note\">Point at the picture to read a value; click to pin up to five "
      "spots; drag to measure a box (Escape clears it). The wheel zooms, a drag with Shift "
      "(or the middle button) pans, 0 fits.";
  if (!c.live) page += " Boxes mark the coldest (blue) and hottest (red) pixels.";
  page +=
      " A drag across the histogram sets the range to those bins; a double click goes back "
      "to the auto range.";
  page += recording ? " Arrow keys step through the frames, space plays.</p>\n"
          : c.live  ? " Space pauses the page (not the recording).</p>\n"
                    : "</p>\n";
  // A live page has no report to show: its pane stays in the page, empty and hidden.
  page += c.live ? "<div id=\"report-pane\" hidden>\n" : "<div id=\"report-pane\">\n";
  if (!c.verdictText.empty()) {
    page += "<pre id=\"verdict\">" + escapeHtml(c.verdictText) + "</pre>\n";
  }
  if (!c.live) page += "<pre id=\"report\">" + escapeHtml(c.reportText) + "</pre>\n";
  if (recording) {
    const auto held = static_cast<long long>(c.held.size());
    const std::string which =
        held == 1 ? "frame 0 of the " + std::to_string(r.frames) + " frames"
        : held < r.frames
            ? std::to_string(held) + " of the " + std::to_string(r.frames) +
                  " frames, evenly spaced from frame 0 to frame " + std::to_string(r.frames - 1)
            : std::to_string(held) + " of the " + std::to_string(r.frames) + " frames";
    page += "<p class=\"note\" id=\"held\">This page holds " + which +
            ", and each pixel's mean and noise over all of them.</p>\n";
  }
  // The maps and the first frame come before the script, the other frames
  // after it: the page draws as soon as the script is in, while the browser
  // is still reading the rest. The helpers declare functions and constant
  // tables only; page.js, last, draws once they are all in place. Strict
  // mode holds only when it opens the script, so it stands before the data.
  return {page, "<script>\n'use strict';\nconst DATA = " + scriptData(c) + ";\n" + kFramesScript +
                    (c.live ? kLiveScript : "") + kBoxScript + kPlotsScript + kDefectsScript +
                    kPageScript + "</script>\n"};
}

constexpr std::string_view kSizeOpen = "<p class=\"note\" id=\"size\">This page is ";
constexpr std::string_view kSizeClose = " bytes.</p>\n";
constexpr std::string_view kSideEnd = "</div>\n</aside>\n";
constexpr std::string_view kPageEnd = "</body>\n</html>\n";

// The page states its own size, the number's digits being part of it; a
// live page, whose frames come later, does not.
std::size_t sizeOf(const PageContent& c, const PageParts& parts, std::size_t frames) {
  std::size_t rest =
      parts.head.size() + kSideEnd.size() + frames + parts.tail.size() + kPageEnd.size();
  if (c.live) return rest;
  rest += kSizeOpen.size() + kSizeClose.size();
  std::size_t size = rest;
  for (int i = 0; i < 3; ++i) size = rest + std::to_string(size).size();
  return size;
}

std::string sizeNote(const PageContent& c, std::size_t size) {
  if (c.live) return "";
  return std::string(kSizeOpen) + std::to_string(size) + std::string(kSizeClose);
}

}  // namespace

std::size_t htmlPageSize(const PageContent& c) {
  return sizeOf(c, pageParts(c), c.held.size() * frameElementSize(c.frames) + planesSize(c));
}

long long framesWithin(const PageContent& c) {
  // Each more frame adds its element and its index and time in the data
  // (32 bytes at most); the page without frames is what the rest takes.
  const std::size_t rest = htmlPageSize(c) - c.held.size() * frameElementSize(c.frames);
  if (rest >= kMostPageBytes) return 0;
  return static_cast<long long>((kMostPageBytes - rest) / (frameElementSize(c.frames) + 32));
}

Result<> writeHtmlPage(const PageContent& c,
                       const std::function<Result<>(std::string_view)>& write) {
  const PageParts parts = pageParts(c);
  const std::size_t size =
      sizeOf(c, parts, c.held.size() * frameElementSize(c.frames) + planesSize(c));
  if (Result<> done = write(parts.head + sizeNote(c, size) + std::string(kSideEnd)); !done) {
    return done;
  }
  std::string element;
  for (const PixelMap& p : planesOf(c)) {
    element = planeOpen(p.name);
    appendBase64(p.values->data(), p.values->size() * sizeof(double), element);
    element += kFrameClose;
    if (Result<> done = write(element); !done) return done;
  }
  for (std::size_t k = 0; k < c.held.size(); ++k) {
    const Result<std::string> frame = c.frames.read(k);
    if (!frame) return Error{frame.error()};
    element.assign(kFrameOpen);
    appendBase64(frame->data(), frame->size(), element);
    element += kFrameClose;
    if (Result<> done = write(element); !done) return done;
    if (k == 0) {
      if (Result<> done = write(parts.tail); !done) return done;
    }
  }
  // A page without a frame (a live page's come from the recorder).
  if (c.held.empty()) {
    if (Result<> done = write(parts.tail); !done) return done;
  }
  return write(kPageEnd);
}

}  // namespace thermal_frame
