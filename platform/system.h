// What the programs need of the system besides files and libraries.
#pragma once

// Suspends the calling thread for at least the given time.
void sleepMilliseconds(unsigned milliseconds);

// A write to a closed pipe, or past the file-size limit, fails (EPIPE, EFBIG)
// instead of ending the process, as on Windows: a run cut short by `| head`
// still finishes its work, and a full disk is an error the program handles.
void ignoreWriteSignals();

// Calls `handler` when the user asks the program to stop: Ctrl+C, SIGTERM and
// SIGHUP (the terminal closed) on Linux; Ctrl+C, Ctrl+Break and the console window closing on
// Windows. It runs in a signal handler or on a thread of the system's, so it may only set flags and
// wake (see Wakeup). When the console closes, Windows ends the process soon after the handler
// returns: the handler then waits, a few seconds at most, for stopRequestHandled.
void onStopRequest(void (*handler)());
// Says that the program has finished what a stop request asked for.
void stopRequestHandled();

// Whether standard error is a terminal a person watches.
bool standardErrorIsTerminal();

// Lets the allocator keep large blocks the program frees for the next ones
// it asks for, rather than handing each back to the system: a program that
// makes and drops several arrays the size of a large frame otherwise pays for
// touching fresh memory each time (on Linux, about half of an analysis of a
// few frames of 640x512). On Linux, also asks for huge pages behind the
// memory those blocks come from, which makes first touching it a few faults
// rather than thousands. Nothing to do where the allocator keeps them anyway.
void reuseFreedMemory();
