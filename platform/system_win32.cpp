#include <windows.h>

#include "platform/system.h"

void sleepMilliseconds(unsigned milliseconds) {
  Sleep(milliseconds);
}

// A write to a closed pipe already fails here without ending the process.
void ignoreBrokenPipe() {}
