#include "live/page.h"

#include "cli/text.h"
#include "page/html_page.h"

namespace live {

std::string livePage(SampleKind kind, const Units& units, int width, int height,
                     const Correction* correction, const std::string& tablePath) {
  PageContent content;
  content.kind = PageKind::live;
  content.width = width;
  content.height = height;
  content.samples = kind;
  content.units = units;
  // Opened at the most that fits the window, as thermal-frame's page without --zoom.
  content.zoom = kFitWindow;
  content.frames.dtype = std::string(formatOf(kind).descr);
  // The name outlives the page's writing, which refers to it.
  const std::string masked = "masked by " + printable(tablePath);
  if (correction != nullptr) {
    // The server sends corrected frames as doubles.
    content.frames.dtype = "<f8";
    content.defects.push_back(
        {masked, "#0cf", "\u25a1", {{-1, -1, 1, -1, 1, 1, -1, 1, -1, -1}}, correction->masked()});
  }
  // Written into memory, a page without frames cannot fail.
  std::string page;
  (void)writeHtmlPage(content, [&page](std::string_view part) -> Result<> {
    page += part;
    return {};
  });
  return page;
}

}  // namespace live
