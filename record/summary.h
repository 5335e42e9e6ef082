// What thermal-record prints when it ends.
#pragma once

#include "record/recorder.h"
#include "record/recording.h"

namespace thermal_record {

// The summary lines on standard output; `saved` whether the recording was
// kept.
void printSummary(const Recording& recording, const Tally& tally, bool saved);

}  // namespace thermal_record
