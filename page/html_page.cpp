#include "page/html_page.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <nlohmann/json.hpp>

#include "box.js.h"
#include "cli/text.h"
#include "defects.js.h"
#include "focus.js.h"
#include "formats/file_kind.h"
#include "frames.js.h"
#include "instruments.js.h"
#include "live.js.h"
#include "mtf.js.h"
#include "page.js.h"
#include "page/page_text.h"
#include "plots.js.h"

namespace {

using Json = nlohmann::ordered_json;

// The picture's column is never narrower than this, in screen pixels: its
// plots and readouts need the room.
constexpr int kLeastColumn = 480;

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

std::string planeOpen(std::string_view name) {
  return "<script type=\"text/plain\" id=\"plane-" + std::string(name) + "\">";
}

// A recording's maps, each in an element of its own too ("plane-mean"), as
// doubles, out of the data's text so that no script has to parse them.
std::size_t mapsSize(const PageContent& c) {
  std::size_t size = 0;
  for (const PixelMap& p : c.maps) {
    size += planeOpen(p.name).size() + base64Size(p.values.size() * sizeof(double)) +
            kFrameClose.size();
  }
  return size;
}

// The page's data as a script literal: nothing in it may end the script.
std::string scriptData(const PageContent& c) {
  Json palettes = Json::object();
  for (const PaletteName& p : kPalettes) {
    Json stops = Json::array();
    for (const Rgb& s : paletteStops(p.map)) stops.push_back({s.r, s.g, s.b});
    palettes[std::string(p.name)] = stops;
  }
  Json defects = Json::array();
  for (const DefectMarks& d : c.defects) {
    defects.push_back({{"name", d.name},
                       {"colour", d.colour},
                       {"sign", d.sign},
                       {"strokes", d.strokes},
                       {"pixels", d.pixels}});
  }
  const auto point = [](const std::optional<std::array<int, 2>>& at) {
    return at ? Json{(*at)[0], (*at)[1]} : Json(nullptr);
  };
  Json data = {
      {"width", c.width},
      {"height", c.height},
      {"zoom", c.zoom},
      {"kind", formatOf(c.samples).name},
      {"scale", c.units.scale},
      {"offset", c.units.offset},
      {"unit", c.units.name},
      {"map", nameOf(c.map)},
      {"range", c.range ? Json{c.range->first, c.range->second} : Json(nullptr)},
      {"palettes", palettes},
      {"dtype", c.frames.dtype},
      {"frameBase", c.frames.base},
      {"held", c.held},
      {"frameCount", c.frameCount},
      {"heldMs", c.heldMs},
      {"minimum", point(c.minimum)},
      {"maximum", point(c.maximum)},
      {"live", c.kind == PageKind::live},
      {"defects", defects},
      {"sharpness", nullptr},
  };
  if (c.sharpness) {
    const PageSharpness& s = *c.sharpness;
    data["sharpness"] = {{"box", s.box},
                         {"mtf50", Json::parse(s.mtf50)},
                         {"mtf_nyquist", Json::parse(s.nyquist)},
                         {"mtf", s.curve}};
  }
  return scriptLiteral(data);
}

// The page but its frames and its size: what comes before the size's
// digits, and what comes after the frames; whether the page states its
// size.
struct PageParts {
  std::string head, tail;
  bool sized = true;
};

// The parts every page is made of, in the page's order.

// thermal-frame's pages are titled by their file.
std::string fileTitle(const PageContent& c) {
  return std::string(kPageTitleStart) + escapeHtml(printable(c.file)) + "</title>\n";
}

// The picture and all that is read off it in one column, at its size; the
// controls and the report beside it, or under it in a narrow window. With
// `spotPlot`, a plot of the pinned spots over the frames. A page that fits
// the window is sized by its script, before it draws, from the room left
// with its picture of no size.
std::string pictureColumn(const PageContent& c, bool spotPlot) {
  const int w = c.width * c.zoom, h = c.height * c.zoom;
  const std::string width = std::to_string(w), height = std::to_string(h);
  const std::string column = std::to_string(std::max(w, kLeastColumn));
  std::string page = "<main id=\"picture\" style=\"width:" + column + "px\">\n";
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
  if (spotPlot) {
    page += "<svg id=\"spot-plot\" width=\"" + column +
            "\" height=\"120\"></svg>\n<div id=\"spot-readout\"></div>\n";
  }
  return page + "</main>\n<aside id=\"side\">\n";
}

// The palette and the range.
std::string displayControls() {
  std::string page = "<div class=\"controls\">\n<label>Palette <select id=\"colormap\">";
  for (const PaletteName& p : kPalettes) {
    const std::string name(p.name);
    page += "<option value=\"" + name + "\">" + name + "</option>";
  }
  page +=
      "</select></label>\n<span id=\"fit\"><button id=\"zoom-fit\">Fit</button></span>\n</div>\n";
  return page +
         "<div class=\"controls\">\n<label>Range <input id=\"range-low\" type=\"number\" "
         "step=\"any\"> to <input id=\"range-high\" type=\"number\" step=\"any\"></label>\n"
         "<button id=\"range-auto\">Auto</button><button id=\"range-full\">Full</button>\n"
         "<label><input id=\"histogram-log\" type=\"checkbox\"> Log counts</label>\n</div>\n";
}

// The drawing of a profile instead of a box, the first two spots'
// difference, the exports; the boxes' figures and the profile's plot.
std::string instrumentControls() {
  return "<div class=\"controls\"><label title=\"A drag on the picture draws a profile, not a "
         "box\"><input id=\"tool-line\" type=\"checkbox\"> Line</label> <button "
         "id=\"export-csv\">Export CSV</button><button id=\"export-png\">Export PNG</button> <span "
         "id=\"spot-difference\"></span></div>\n";
}

// The defects' markers, where the page has a defect map (`marks` names them
// beside their switch), the pinned spots' list and the instruments.
std::string spotControls(std::string_view marks = "Defects") {
  return (marks.empty()
              ? std::string()
              : "<div class=\"controls\"><label><input id=\"show-defects\" "
                "type=\"checkbox\" checked> " +
                    std::string(marks) + "</label> <span id=\"defect-legend\"></span></div>\n") +
         instrumentControls() +
         "<div id=\"lists\"><ol id=\"spots\"></ol><ol id=\"boxes\"></ol></div>\n<svg "
         "id=\"profile\" width=\"320\" height=\"64\"></svg>\n<div id=\"profile-readout\"></div>\n";
}

// How to use the page: the pointer, the wheel and the histogram, with what
// `marks` says of the extremes' boxes and `keys` of the keys; folded, so that
// the report keeps the room.
std::string helpNote(std::string_view marks, std::string_view keys) {
  return "<details id=\"help\" class=\"note\"><summary>How to use this page</summary>Point at the "
         "picture to read a value; click to pin up to five "
         "spots; drag to measure a box, up to eight (drag a box's edge from just outside to "
         "resize it, its label to move it; Escape deletes it); tick Line to drag a profile "
         "instead. The wheel zooms, a drag with Shift "
         "(or the middle button) pans, 0 fits." +
         std::string(marks) +
         " A drag across the histogram sets the range to those bins; a double click goes back "
         "to the auto range." +
         std::string(keys) + "</details>\n";
}

constexpr std::string_view kExtremesNote =
    " Boxes mark the coldest (blue) and hottest (red) pixels.";

// The verdict's every limit, a row each, with the figure as the reports
// write it ("none" where the run has none); the camera's serial above them.
std::string signOffTable(const PageContent& c) {
  if (c.signOff.empty()) return "";
  const auto cell = [](const std::optional<double>& v) { return v ? number(*v) : ""; };
  std::string table =
      "<table id=\"verdict-table\" style=\"border-collapse:collapse;font-size:12px;margin:0 0 "
      "8px;font-variant-numeric:tabular-nums\">\n";
  if (!c.camera.empty()) {
    table += "<caption>Camera <span id=\"verdict-camera\">" + escapeHtml(printable(c.camera)) +
             "</span></caption>\n";
  }
  table += "<tr><th>figure</th><th>value</th><th>min</th><th>max</th><th></th></tr>\n";
  for (const SignOffRow& row : c.signOff) {
    const std::string figure = escapeHtml(printable(row.figure));
    const std::string value = row.value ? number(*row.value) : "none";
    table += "<tr data-figure=\"" + figure + "\" data-value=\"" + value + "\" data-pass=\"" +
             (row.pass ? "true" : "false") + "\" class=\"" +
             (row.pass ? "pass\"" : "fail\" style=\"color:#b00000;font-weight:bold\"") + "><td>" +
             figure + "</td><td>" + value + "</td><td>" + cell(row.min) + "</td><td>" +
             cell(row.max) + "</td><td>" + (row.pass ? "pass" : "FAIL") + "</td></tr>\n";
  }
  return table + "</table>\n";
}

// The slanted edge's MTF, which mtf.js plots, with its figures as the JSON
// report writes them; nothing without one.
std::string mtfPlot(const PageContent& c) {
  if (!c.sharpness) return "";
  return "<svg id=\"mtf\" width=\"320\" height=\"140\" data-mtf50=\"" + c.sharpness->mtf50 +
         "\" data-nyquist=\"" + c.sharpness->nyquist + "\"></svg>\n";
}

// thermal-frame's report, with the verdict above it.
std::string reportPane(const PageContent& c) {
  std::string page = "<div id=\"report-pane\">\n";
  if (!c.verdictText.empty()) {
    page += "<pre id=\"verdict\">" + escapeHtml(c.verdictText) + "</pre>\n";
  }
  page += signOffTable(c) + mtfPlot(c);
  return page + "<pre id=\"report\">" + escapeHtml(c.reportText) + "</pre>\n";
}

// The maps and the first frame come before the script, the other frames
// after it: the page draws as soon as the script is in, while the browser
// is still reading the rest. The helpers declare functions and constant
// tables only; page.js, last, draws once they are all in place. `source` is
// a source of frames beside frames.js's (live.js). Strict mode holds only
// when it opens the script, so it stands before the data.
std::string pageScript(const PageContent& c, std::string_view source) {
  return "<script>\n'use strict';\nconst DATA = " + scriptData(c) + ";\n" +
         std::string(sharedScript()) + kFramesScript + std::string(source) + kBoxScript +
         kPlotsScript + kDefectsScript + kInstrumentsScript + kMtfScript + kPageScript +
         "</script>\n";
}

// One page of each kind.

PageParts framePage(const PageContent& c) {
  std::string page = pageStart(fileTitle(c));
  page += pictureColumn(c, false);
  page += displayControls() + spotControls() + helpNote(kExtremesNote, "") + reportPane(c);
  return {page, pageScript(c, "")};
}

PageParts recordingPage(const PageContent& c) {
  std::string page = pageStart(fileTitle(c));
  page += pictureColumn(c, c.held.size() > 1);
  page += displayControls();
  // What the picture shows: a frame or one of the maps, and which frame.
  page += "<div class=\"controls\">\n<label>Show <select id=\"view\">";
  page += "<option value=\"frame\">frame</option>";
  for (const PixelMap& p : c.maps) {
    const std::string name(p.name);
    page += "<option value=\"" + name + "\">" + name + "</option>";
  }
  page += "</select></label>\n";
  page += "<input id=\"frame-index\" type=\"range\" min=\"0\" max=\"" +
          std::to_string(c.held.size() - 1) + "\" value=\"0\">\n";
  page += "<button id=\"play\">Play</button> <span id=\"frame-label\"></span>\n</div>\n";
  page += spotControls();
  page += helpNote(kExtremesNote, " Arrow keys step through the frames, space plays.");
  page += reportPane(c);
  const auto held = static_cast<long long>(c.held.size());
  const long long frames = c.frameCount;
  const std::string which =
      held == 1 ? "frame 0 of the " + std::to_string(frames) + " frames"
      : held < frames
          ? std::to_string(held) + " of the " + std::to_string(frames) +
                " frames, evenly spaced from frame 0 to frame " + std::to_string(frames - 1)
          : std::to_string(held) + " of the " + std::to_string(frames) + " frames";
  page += "<p class=\"note\" id=\"held\">This page holds " + which +
          ", and each pixel's mean and noise over all of them.</p>\n";
  return {page, pageScript(c, "")};
}

// The live page's focus figure (focus.js): one line of fixed room, so that
// nothing moves as its value comes and changes.
std::string focusLine() {
  return "<div id=\"focus-line\" class=\"controls\" title=\"The sharpness of the selected box "
         "(the whole frame without one): draw a box on the target, turn the lens to the peak\">"
         "<span>Focus</span> <span id=\"focus\" data-value=\"\" data-best=\"\">no frame "
         "yet</span> <span id=\"focus-bar\"><span id=\"focus-level\"></span></span> <button "
         "id=\"focus-reset\">Reset</button></div>\n";
}

// The live page's frames come one by one from the recorder that serves it
// (live.js), with its state in #live-status, one line; it plots its spots
// over the frames it has shown. Nothing of it is known ahead: it states no
// size, marks no extremes, has no defect map but a correction table's
// masked pixels, and its report pane stays in the page, empty and hidden.
// Its range follows the frames unless locked.
PageParts livePage(const PageContent& c) {
  // A served page names no icon, else the browser asks for /favicon.ico
  // without the token.
  std::string page =
      pageStart("<link rel=\"icon\" href=\"data:,\">\n<title>thermal-record: live</title>\n");
  page += pictureColumn(c, true);
  page +=
      "<div class=\"controls\"><button id=\"live-pause\">Pause</button> <label><input "
      "id=\"range-lock\" type=\"checkbox\"> Lock the range</label></div>\n<div "
      "id=\"live-status\" data-index=\"\" data-received=\"0\" data-ended=\"false\">"
      "waiting for the first frame</div>\n";
  page += focusLine();
  page += displayControls() + spotControls(c.defects.empty() ? "" : "Masked pixels");
  page += helpNote("",
                   " Space pauses the page (not the recording). Focus: the selected box's "
                   "sharpness; turn the lens to its peak, Reset forgets the best.");
  page += "<div id=\"report-pane\" hidden>\n";
  return {page, pageScript(c, std::string(kLiveScript) + kFocusScript), false};
}

PageParts pageParts(const PageContent& c) {
  switch (c.kind) {
    case PageKind::recording:
      return recordingPage(c);
    case PageKind::live:
      return livePage(c);
    case PageKind::frame:
    default:
      return framePage(c);
  }
}

constexpr std::string_view kSizeOpen = "<p class=\"note\" id=\"size\">This page is ";
constexpr std::string_view kSizeClose = " bytes.</p>\n";
constexpr std::string_view kSideEnd = "</div>\n</aside>\n";
constexpr std::string_view kPageEnd = "</body>\n</html>\n";

// The page states its own size, the number's digits being part of it.
std::size_t sizeOf(const PageParts& parts, std::size_t frames) {
  std::size_t rest =
      parts.head.size() + kSideEnd.size() + frames + parts.tail.size() + kPageEnd.size();
  if (!parts.sized) return rest;
  rest += kSizeOpen.size() + kSizeClose.size();
  std::size_t size = rest;
  for (int i = 0; i < 3; ++i) size = rest + std::to_string(size).size();
  return size;
}

std::string sizeNote(const PageParts& parts, std::size_t size) {
  if (!parts.sized) return "";
  return std::string(kSizeOpen) + std::to_string(size) + std::string(kSizeClose);
}

std::size_t framesSize(const PageContent& c) {
  return c.held.size() * frameElementSize(c.frames) + mapsSize(c);
}

}  // namespace

std::size_t htmlPageSize(const PageContent& c) {
  return sizeOf(pageParts(c), framesSize(c));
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
  const std::size_t size = sizeOf(parts, framesSize(c));
  if (Result<> done = write(parts.head + sizeNote(parts, size) + std::string(kSideEnd)); !done) {
    return done;
  }
  std::string element;
  for (const PixelMap& p : c.maps) {
    element = planeOpen(p.name);
    appendBase64(p.values.data(), p.values.size() * sizeof(double), element);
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
