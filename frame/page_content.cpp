#include "frame/page_content.h"

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "frame/render/json_report.h"

namespace thermal_frame {

namespace {

// A class's marker on the defect map: its colour, its sign in the legend,
// and its strokes around the pixel, each a line through x, y pairs in units
// of the marker's half side.
DefectMarks marksOf(const DefectClassName& c) {
  using Strokes = std::vector<std::vector<double>>;
  const auto mark = [&c](const char* colour, const char* sign, Strokes strokes) {
    return DefectMarks{c.name, colour, sign, std::move(strokes), {}};
  };
  switch (c.value) {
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
  return mark("", "", {});
}

// Every defective pixel, as the defect table lists them, by class: each class
// found, in the classes' order, its pixels as their indices in row order,
// which keeps a whole bad column a few hundred bytes.
std::vector<DefectMarks> defectMarks(const Report& r) {
  std::vector<std::vector<long long>> pixels(std::size(kDefectClasses));
  for (const DefectPixel& p :
       r.response ? r.response->defects : r.defects.everyPixel(r.width, r.height)) {
    pixels[static_cast<std::size_t>(p.why)].push_back(static_cast<long long>(p.y) * r.width + p.x);
  }
  std::vector<DefectMarks> found;
  for (const DefectClassName& c : kDefectClasses) {
    std::vector<long long>& of = pixels[static_cast<std::size_t>(c.value)];
    if (of.empty()) continue;
    found.push_back(marksOf(c));
    found.back().pixels = std::move(of);
  }
  return found;
}

}  // namespace

PageContent pageContent(const Options& o, const Analysis& a, const std::string& reportText,
                        const std::string& verdictText, const std::optional<Verdict>& verdict) {
  const Report& r = a.report;
  PageContent page{
      .kind = r.recording ? PageKind::recording : PageKind::frame,
      .width = r.width,
      .height = r.height,
      .samples = r.kind,
      .frames = a.pageFrames,
      .held = a.held,
      .heldMs = a.heldMs,
      .frameCount = r.frames,
      .units = o.units,
      .map = o.map,
      .zoom = o.zoom,
      .range = o.range,
      .file = r.file,
      .reportText = reportText,
      .verdictText = verdictText,
      .signOff = {},
      .camera = {},
      .minimum = {{r.minimum.x, r.minimum.y}},
      .maximum = {{r.maximum.x, r.maximum.y}},
      .maps = {},
      .defects = defectMarks(r),
      .sharpness = {},
  };
  // A recording's maps; its response's, with --hot.
  if (!a.mean.empty()) page.maps.push_back({"mean", a.mean});
  if (!a.noise.empty()) page.maps.push_back({"noise", a.noise});
  if (r.response) {
    page.maps.push_back({"responsivity", r.response->responsivity});
    page.maps.push_back({"netd", r.response->netd});
  }
  // The sign-off table: what failed first, else in the limits' order; the
  // camera's serial where the run is logged as that camera's.
  if (verdict) {
    for (const bool pass : {false, true}) {
      for (const Checked& c : verdict->checked) {
        if (c.pass != pass) continue;
        page.signOff.push_back({c.limit.figure, c.value, c.limit.min, c.limit.max, c.pass});
      }
    }
  }
  if (!o.log.empty()) page.camera = o.camera;
  if (r.sharpness) {
    const Sharpness& s = *r.sharpness;
    PageSharpness shown{{s.box.x, s.box.y, s.box.width, s.box.height},
                        jsonNumber(s.mtf50).dump(),
                        jsonNumber(s.mtfNyquist).dump(),
                        {}};
    for (const auto& [f, v] : s.mtf) {
      shown.curve.push_back({jsonNumber(f).get<double>(), jsonNumber(v).get<double>()});
    }
    page.sharpness = std::move(shown);
  }
  return page;
}

}  // namespace thermal_frame
