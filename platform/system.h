// What the programs need of the system besides files and libraries.
#pragma once

#include <cstddef>
#include <string>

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

// Readies the heap for arrays the size of a large frame, made and dropped
// several times in a run. The allocator keeps large freed blocks for the
// next ones asked for, rather than handing each back to the system and
// touching fresh memory for the next. On Linux, the heap is also grown once
// by enough for such arrays, and that memory is asked to be backed by huge
// pages, so that first touching it takes a few faults rather than
// thousands. Nothing to do where the allocator keeps freed blocks anyway.
void prepareHeapForLargeFrames();

// The size of one core's second-level cache in bytes, as the system reports
// it; 0 when it says nothing.
std::size_t secondLevelCacheBytes();

// The machine's host name, as its networking knows it (UTF-8); empty when the
// system gives none.
std::string hostName();
