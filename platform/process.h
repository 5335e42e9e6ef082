// What code loaded into another program (the simulated SDK) asks of the
// process it is in.
#pragma once

// The address of the entry point `name` of a library this process has
// already loaded, found by the library's file name (as sdk/sdk_contract.h names the SDK's);
// null when no such library is loaded or it has no such entry point.
void* symbolOfLoadedLibrary(const char* fileName, const char* name);

// Writes `text` straight to the standard output descriptor, past any buffer
// of the C library, so that it lands between the lines the program itself
// has flushed so far and those it flushes later.
void writeRawToStandardOutput(const char* text);
