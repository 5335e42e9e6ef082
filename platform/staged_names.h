// The names of files created under a temporary name that have not taken
// their own yet, so that a signal which ends the process removes them first.
// Only the file code of each system uses this.
#pragma once

// Files staged at once, at most: the programs here stage a few outputs.
constexpr int kStagedNames = 16;

// Remembers `name` (copied) until it is forgotten. The first call has the
// process remove the names it remembers when a signal ends it. False when
// the table is full: that name is then left to the caller alone.
bool rememberStagedName(const char* name);

// Forgets `name`, once it was renamed or removed. Unknown names are ignored.
void forgetStagedName(const char* name);

// Calls `remove` for every name remembered now. Takes no lock and allocates
// nothing: a signal handler may call it.
void removeStagedNames(int (*remove)(const char*));

// Per system: has the process call removeStagedNames as a signal (a console
// event on Windows) ends it. Called once, by the first rememberStagedName.
void removeStagedNamesOnSignals();
