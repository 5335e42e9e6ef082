/*
 * Prints the report and writes the outputs that were asked for. writeOutputs first runs check on
 * the report's extremes and the picture size. It sends the report to standard error whenever
 * standard output carries a picture or table. It then writes --png, --csv, --nuc-out, --defects
 * and --html in that order through save, and stops at the first failure, after the report has
 * already been printed.
 */
#include "viewer/outputs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/correction_table.h"
#include "platform/files.h"
#include "viewer/page/html_page.h"
#include "viewer/render/csv_table.h"
#include "viewer/render/defect_table.h"
#include "viewer/render/json_report.h"
#include "viewer/render/png.h"
#include "viewer/render/text_report.h"

namespace {

Result<> save(const std::string& path, const std::string& bytes) {
  // "-" goes to standard output and any other path to writeWholeFile. Either call yields an errno
  // value, with 0 meaning success.
  const int error = path == "-" ? writeStandardOutput(bytes.data(), bytes.size())
                                : writeWholeFile(path.c_str(), bytes.data(), bytes.size());
  // A reader that has seen enough (`| head`) is not a failure: the rest is
  // simply not wanted.
  if (error != 0 && !(path == "-" && error == EPIPE)) {
    return Error{"cannot write " + (path == "-" ? "standard output" : path) + ": " +
                 std::strerror(error)};
  }
  return {};
}

Result<> check(const Options& o, const Report& r) {
  const Units& u = o.units;
  // The scale is above 0, so the extremes bound every sample's value.
  if (!std::isfinite(u.of(r.minimum.sample)) || !std::isfinite(u.of(r.maximum.sample))) {
    return Error{
        "--scale and --offset take samples of this frame beyond the numbers a value can hold"};
  }
  // Checked only when a picture is asked for. For example, a 160 by 120 frame at zoom 4 makes a
  // 640 by 480 picture.
  if (!o.png.empty() &&
      (r.width * o.zoom > kMaxPictureSide || r.height * o.zoom > kMaxPictureSide)) {
    return Error{"a picture of " + std::to_string(r.width * o.zoom) + "x" +
                 std::to_string(r.height * o.zoom) + " pixels is over " +
                 std::to_string(kMaxPictureSide) + " a side; lower --zoom"};
  }
  return {};
}

Result<> writePng(const Options& o, const Plane& plane) {
  const auto [lowest, highest] = std::minmax_element(plane.values.begin(), plane.values.end());
  // Without --range the colours span the plane's own lowest and highest values.
  const double low = o.range ? o.range->first : *lowest;
  const double high = o.range ? o.range->second : *highest;
  const Rendering rendering{o.map, low, high, o.zoom, o.units.text(low), o.units.text(high)};
  const Result<std::string> png = encodePng(renderPicture(plane, rendering));
  if (!png) return Error{png.error()};
  return save(o.png, *png);
}

Result<> writePage(const Options& o, const Analysis& a, const std::string& reportText,
                   const std::string& verdictText) {
  const PageContent page{
      .report = a.report,
      .reportText = reportText,
      .verdictText = verdictText,
      .units = o.units,
      .map = o.map,
      .zoom = o.zoom,
      .rangeGiven = o.range.has_value(),
      .low = o.range ? o.range->first : 0,
      .high = o.range ? o.range->second : 0,
      .frames = a.pageFrames,
      .dtype = a.pageDtype,
      .held = a.held,
      .heldMs = a.heldMs,
      .mean = a.mean,
      .noise = a.noise,
  };
  return save(o.html, htmlPage(page));
}

}  // namespace

Result<> writeOutputs(const Options& o, const Analysis& a, const std::optional<Verdict>& verdict) {
  if (Result<> checked = check(o, a.report); !checked) return checked;
  // Standard output carrying a picture or a table has no room for the report.
  std::FILE* report = o.png == "-" || o.csv == "-" || o.defects == "-" ? stderr : stdout;
  const std::string text = textReport(a.report, o.units);
  const std::string verdictText = verdict ? verdictLine(*verdict) : "";
  std::string said = text + verdictText;
  // With --json the JSON text, verdict included, replaces the plain report on the stream. The page
  // still receives the plain report text and the verdict line.
  if (o.json) {
    Json json = reportJson(a.report, o.units);
    if (verdict) setVerdict(json, *verdict);
    said = jsonText(json);
  }
  std::fputs(said.c_str(), report);

  if (!o.png.empty()) {
    if (Result<> written = writePng(o, a.plane); !written) return written;
  }
  if (!o.csv.empty()) {
    if (Result<> written = save(o.csv, csvTable(a.plane)); !written) return written;
  }
  if (!o.nucOut.empty()) {
    // report.response is dereferenced without a check. parseOptions lets --nuc-out through only
    // together with --hot and --targets.
    const Result<> written = save(o.nucOut, correctionTableFile(a.report.response->table));
    if (!written) return written;
  }
  if (!o.defects.empty()) {
    if (Result<> written = save(o.defects, defectTable(a.report)); !written) return written;
  }
  if (!o.html.empty()) {
    if (Result<> written = writePage(o, a, text, verdictText); !written) return written;
  }
  return {};
}
