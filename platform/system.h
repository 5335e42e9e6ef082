// What the programs need of the system besides files and libraries.
#pragma once

// Suspends the calling thread for at least the given time.
void sleepMilliseconds(unsigned milliseconds);

// Output to a closed pipe makes the write fail instead of ending the process,
// as on Windows, so a run cut short by `| head` still finishes its work.
void ignoreBrokenPipe();
