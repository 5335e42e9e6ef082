/*
 * Checks that the report's values can be shown and its picture drawn, then stages each requested
 * output (PNG, CSV, correction table, defect map, HTML page) in one Outputs object, which gives no
 * file its name until commit. The page is built and sized before anything is staged, so a page too
 * large for a browser is refused before any other work is done. With a run log, the report's JSON
 * is built and the run stored after staging but before commit. If commit then fails, that run is
 * taken back out of the log.
 */
#include "frame/outputs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.h"
#include "cli/text.h"
#include "formats/correction_table.h"
#include "frame/page_content.h"
#include "frame/render/csv_table.h"
#include "frame/render/defect_table.h"
#include "frame/render/json_report.h"
#include "frame/render/png.h"
#include "frame/render/text_report.h"
#include "frame/staged_outputs.h"
#include "page/html_page.h"
#include "platform/files.h"

namespace thermal_frame {

namespace {

// The PNG's screen pixels a sample: --zoom's, else the default for its width.
int pictureZoom(const Options& o, int width) {
  // kFitWindow means --zoom was not given, so the zoom falls back to the default for the frame's
  // width.
  return o.zoom == kFitWindow ? defaultZoom(width) : o.zoom;
}

Result<> check(const Options& o, const Report& r) {
  const Units& u = o.units;
  // The scale is above 0, so the extremes bound every sample's value.
  if (!std::isfinite(u.of(r.minimum.sample)) || !std::isfinite(u.of(r.maximum.sample))) {
    return Error{
        "--scale and --offset take samples of this frame beyond the numbers a value can hold"};
  }
  // Zoom multiplies both sides of the picture: a frame 160 wide at zoom 8 is 1280 pixels. This
  // limit only matters when --png is asked for.
  const int zoom = pictureZoom(o, r.width);
  if (!o.png.empty() && (r.width * zoom > kMaxPictureSide || r.height * zoom > kMaxPictureSide)) {
    return Error{"a picture of " + std::to_string(r.width * zoom) + "x" +
                 std::to_string(r.height * zoom) + " pixels is over " +
                 std::to_string(kMaxPictureSide) + " a side; lower --zoom"};
  }
  return {};
}

Result<> addPng(const Options& o, const Plane& plane, Outputs& out) {
  // Without --range, the colour scale spans the plane's own lowest and highest values. With
  // --range, both ends are replaced together.
  const auto [lowest, highest] = std::minmax_element(plane.values.begin(), plane.values.end());
  const double low = o.range ? o.range->first : *lowest;
  const double high = o.range ? o.range->second : *highest;
  const Rendering rendering{
      o.map, low, high, pictureZoom(o, plane.width), o.units.text(low), o.units.text(high)};
  const Result<std::string> png = encodePng(renderPicture(plane, rendering));
  if (!png) return Error{png.error()};
  return out.add(o.png, *png);
}

// A page is refused before any of it is written when a browser could not
// open it, with the frames that would fit.
Result<> checkPage(const PageContent& page, std::size_t size) {
  if (size <= kMostPageBytes) return {};
  const long long fit = framesWithin(page);
  // Adding 500,000 before dividing rounds to the nearest MB: 1,499,999 bytes reads as 1 MB and
  // 1,500,000 as 2 MB.
  std::string text = "--html: a page of " + std::to_string(page.held.size()) + " frames of " +
                     std::to_string(page.width) + "x" + std::to_string(page.height) + " would be " +
                     std::to_string((size + 500'000) / 1'000'000) + " MB, over the " +
                     std::to_string(kMostPageBytes / 1'000'000) +
                     " MB a browser is sure to open (Chromium runs no script in a page much "
                     "over 512 MiB)";
  // A frame count is suggested only when framesWithin finds at least one frame that fits.
  if (fit > 0) text += "; " + std::to_string(fit) + " fit: --html-frames " + std::to_string(fit);
  return Error{text};
}

// A page larger than this is announced on standard error before it is
// written.
constexpr std::size_t kAnnouncedPageBytes = 100'000'000;

// The page is written a frame at a time, so that it is never held whole in
// memory. A large page is announced first.
Result<> addPage(const Options& o, const PageContent& page, std::size_t size, Outputs& out) {
  // The size is rounded to the nearest MB, as in checkPage.
  if (size > kAnnouncedPageBytes) {
    std::fprintf(stderr, "writing %s: %zu frames, about %zu MB\n", printable(o.html).c_str(),
                 page.held.size(), (size + 500'000) / 1'000'000);
  }
  // Each piece writeHtmlPage produces is handed to the staged file through `write`, so the page is
  // never held whole.
  return out.addInPieces(o.html, [&](const std::function<Result<>(std::string_view)>& write) {
    return writeHtmlPage(page, write);
  });
}

}  // namespace

Result<> writeOutputs(const Options& o, const Analysis& a, const std::optional<Verdict>& verdict,
                      RunLog* log) {
  // This runs before anything is built or staged, so a refused run leaves no files behind.
  if (Result<> checked = check(o, a.report); !checked) return checked;
  const std::string text = textReport(a.report, o.units);
  const std::string verdictText = verdict ? verdictLine(*verdict) : "";
  std::optional<PageContent> page;
  std::size_t pageSize = 0;
  if (!o.html.empty()) {
    // The page is built and sized here, ahead of the other outputs, so that checkPage can refuse
    // it before any file is staged.
    page.emplace(pageContent(o, a, text, verdictText, verdict));
    pageSize = htmlPageSize(*page);
    if (Result<> fits = checkPage(*page, pageSize); !fits) return fits;
  }
  Outputs out;
  if (!o.png.empty()) {
    if (Result<> added = addPng(o, a.plane, out); !added) return added;
  }
  if (!o.csv.empty()) {
    if (Result<> added = out.add(o.csv, csvTable(a.plane)); !added) return added;
  }
  if (!o.nucOut.empty()) {
    // This dereferences report.response, so it requires a response to be present whenever
    // --nuc-out is set.
    const Result<> added = out.add(o.nucOut, correctionTableFile(a.report.response->table));
    if (!added) return added;
  }
  if (!o.defects.empty()) {
    if (Result<> added = out.add(o.defects, defectTable(a.report)); !added) return added;
  }
  if (page) {
    if (Result<> added = addPage(o, *page, pageSize, out); !added) return added;
  }

  std::optional<Json> json;
  // The JSON is built when it is printed or when the log needs it, so the log stores the same
  // report, with the verdict set, that --json prints.
  if (o.json || log != nullptr) {
    json = reportJson(a.report, o.units);
    if (verdict) setVerdict(*json, *verdict);
  }
  std::optional<long long> logged;
  if (log != nullptr) {
    // Every output is already staged, so a run that can't be logged returns here, before commit,
    // and no file takes its name.
    Result<long long> id = log->log(a, *json, verdict);
    if (!id) return Error{id.error()};
    logged = *id;
  }

  // Standard output carrying a picture or a table has no room for the report.
  std::FILE* report = writesToStandardOutput(o) ? stderr : stdout;
  // The report is printed before commit, so it appears even when commit then fails.
  std::fputs((o.json ? jsonText(*json) : text + verdictText).c_str(), report);
  if (Result<> committed = out.commit(); !committed) {
    if (logged) {
      // If removing the logged run also fails, both errors are joined so the caller learns that
      // the history still holds the run.
      if (Result<> forgotten = log->forget(*logged); !forgotten) {
        return Error{committed.error() + "; and run " + std::to_string(*logged) +
                     " stays logged: " + forgotten.error()};
      }
    }
    return committed;
  }
  // The logged line is printed only after every file has taken its name.
  if (logged) std::fprintf(stderr, "%s\n", printable(log->loggedLine(*logged)).c_str());
  return {};
}

}  // namespace thermal_frame
