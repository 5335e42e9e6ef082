#include "live/page.h"

#include "page/html_page.h"
#include "sdk/frame_format.h"

namespace live {

std::string livePage(SampleKind kind, const Units& units) {
  PageContent content;
  content.kind = PageKind::live;
  content.width = kFrameWidth;
  content.height = kFrameHeight;
  content.samples = kind;
  content.units = units;
  content.frames.dtype = std::string(formatOf(kind).descr);
  // Written into memory, a page without frames cannot fail.
  std::string page;
  (void)writeHtmlPage(content, [&page](std::string_view part) -> Result<> {
    page += part;
    return {};
  });
  return page;
}

}  // namespace live
