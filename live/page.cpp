#include "live/page.h"

#include <string>
#include <vector>

#include "sdk/frame_format.h"
#include "viewer/options.h"
#include "viewer/page/html_page.h"

namespace live {

std::string livePage(SampleKind kind, const Units& units) {
  thermal_frame::Report report;
  report.file = "live";
  report.kind = kind;
  report.width = kFrameWidth;
  report.height = kFrameHeight;
  thermal_frame::PageFrames frames;
  frames.dtype = std::string(formatOf(kind).descr);
  const std::vector<long long> held;
  const std::vector<double> none;
  const thermal_frame::Options defaults;  // thermal-frame's palette and zoom
  const thermal_frame::PageContent content{.report = report,
                                           .reportText = "",
                                           .verdictText = "",
                                           .units = units,
                                           .map = defaults.map,
                                           .zoom = defaults.zoom,
                                           .rangeGiven = false,
                                           .low = 0,
                                           .high = 0,
                                           .frames = frames,
                                           .held = held,
                                           .heldMs = none,
                                           .mean = none,
                                           .noise = none,
                                           .live = true};
  // Written into memory, a page without frames cannot fail.
  std::string page;
  (void)thermal_frame::writeHtmlPage(content, [&page](std::string_view part) -> Result<> {
    page += part;
    return {};
  });
  return page;
}

}  // namespace live
