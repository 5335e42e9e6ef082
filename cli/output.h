// The end of a program's output.
#pragma once

#include "base/result.h"

// That everything printed to standard output reached it: flushes it and looks
// at its error state. A reader that stopped reading (a closed pipe, as with
// `| head`) counts as reached: the rest was not wanted.
Result<> standardOutputWritten();

// A write to standard output that ended with `error` (an errno value, 0 for
// none) as a result, by the same rule.
Result<> standardOutputResult(int error);
