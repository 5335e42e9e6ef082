// What the simulated SDK tells the test about itself.
#pragma once

namespace sim {

// Appends "<monotonic ns> <event>" to the THERMAL_SIM_LOG file, if one is named.
void logCall(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes straight to the process's stdout descriptor, past the C library's
// buffer, so the text lands exactly when it happens.
void writeMarker(const char* line);

}  // namespace sim
