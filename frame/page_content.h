// What thermal-frame's page shows of a run: the analysis and the options in
// the page's terms.
#pragma once

#include <optional>
#include <string>

#include "frame/analysis/verdict.h"
#include "frame/input.h"
#include "frame/options.h"
#include "page/html_page.h"

namespace thermal_frame {

// The page of `a`, a frame's or a recording's, with the text report and the
// verdict's line (empty without limits) as they are shown, and the verdict's
// every limit in the sign-off table. It refers to `a`'s frames and maps: `a`
// outlives it.
PageContent pageContent(const Options& o, const Analysis& a, const std::string& reportText,
                        const std::string& verdictText, const std::optional<Verdict>& verdict);

}  // namespace thermal_frame
