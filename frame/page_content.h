// What thermal-frame's page shows of a run: the analysis and the options in
// the page's terms.
#pragma once

#include <string>

#include "frame/input.h"
#include "frame/options.h"
#include "page/html_page.h"

namespace thermal_frame {

// The page of `a`, a frame's or a recording's, with the text report and the
// verdict's line (empty without limits) as they are shown. It refers to `a`'s
// frames and maps: `a` outlives it.
PageContent pageContent(const Options& o, const Analysis& a, const std::string& reportText,
                        const std::string& verdictText);

}  // namespace thermal_frame
