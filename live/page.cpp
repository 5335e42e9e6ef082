#include "live/page.h"

#include "sdk/frame_format.h"
#include "viewer/options.h"
#include "viewer/page/html_page.h"

namespace live {

std::string livePage(SampleKind kind, const Units& units) {
  thermal_frame::PageContent content{};
  thermal_frame::Report& report = content.report;
  report.file = "live";
  report.kind = kind;
  report.width = kFrameWidth;
  report.height = kFrameHeight;
  content.units = units;
  const thermal_frame::Options defaults;  // thermal-frame's palette and zoom
  content.map = defaults.map;
  content.zoom = defaults.zoom;
  content.rangeGiven = false;
  content.frames.dtype = std::string(formatOf(kind).descr);
  content.live = true;
  // Written into memory, a page without frames cannot fail.
  std::string page;
  (void)thermal_frame::writeHtmlPage(content, [&page](std::string_view part) -> Result<> {
    page += part;
    return {};
  });
  return page;
}

}  // namespace live
