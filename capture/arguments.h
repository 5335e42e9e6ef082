// What thermal-capture makes of its command line. A run takes no arguments;
// a request for help or the version is answered instead of a run, so that
// asking what the tool does never replaces a saved dump.
#pragma once

enum class CaptureRequest { run, help, version };

// --help, -h or /? anywhere asks for help, else --version for the version.
// Anything else is a run; that its arguments are ignored is said in one line
// on standard error, never standard output, whose lines stay those of every
// run.
CaptureRequest captureRequest(int argc, char** argv);

// Prints what the tool does, the files it writes and its exit statuses.
void printUsage();
void printVersion();
