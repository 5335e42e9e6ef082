// What thermal-frame writes: the report, and the picture, the table and the
// page where asked.
#pragma once

#include <optional>

#include "base/result.h"
#include "viewer/analysis/verdict.h"
#include "viewer/input.h"
#include "viewer/options.h"

// Checks that the values can be shown and the picture drawn; then prints
// the report (to standard error when standard output carries an output) and
// writes each output asked for, each whole or not at all. A verdict ends the
// report and heads the page.
Result<> writeOutputs(const Options& options, const Analysis& analysis,
                      const std::optional<Verdict>& verdict);
