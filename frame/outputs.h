// What thermal-frame writes: the report, and the picture, the table and the
// page where asked.
#pragma once

#include <optional>

#include "base/result.h"
#include "frame/analysis/verdict.h"
#include "frame/input.h"
#include "frame/log_run.h"
#include "frame/options.h"

namespace thermal_frame {

// Checks that the values can be shown and the picture drawn; then writes
// each output asked for beside its file, prints the report (to standard
// error when standard output carries an output), and gives the files their
// names together: all of them, or none when one fails. Each file saved is
// said on standard error ("saved NAME"). A verdict ends the report and heads
// the page. With `log`, the run is stored once every file is staged, before
// the report is printed and the files take their names: a run that can't be
// logged saves nothing, and one whose files can't take their names is taken
// back out of the history.
Result<> writeOutputs(const Options& options, const Analysis& analysis,
                      const std::optional<Verdict>& verdict, RunLog* log = nullptr);

}  // namespace thermal_frame
