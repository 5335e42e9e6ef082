/*
 * Turns thermal-capture's command line into one of three requests and prints the answers to help
 * and version. captureRequest looks at every argument before it decides, so a help flag wins even
 * when --version comes first; anything else is a run. printUsage builds its text from the SDK
 * library names, the dump file names and the frame's sample count, so the help names what a run
 * really loads and writes.
 */
#include "capture/arguments.h"

#include <cstdio>
#include <cstring>

#include "capture/probe.h"
#include "sdk/frame_format.h"
#include "sdk/sdk_contract.h"

namespace {

bool isHelp(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 ||
         std::strcmp(arg, "/?") == 0;
}

}  // namespace

CaptureRequest captureRequest(int argc, char** argv) {
  bool version = false;
  for (int i = 1; i < argc; ++i) {
    // Help is answered at once, even when --version came earlier.
    if (isHelp(argv[i])) return CaptureRequest::help;
    // Only remembered: a help flag later on still wins over it.
    version = version || std::strcmp(argv[i], "--version") == 0;
  }
  if (version) return CaptureRequest::version;
  if (argc > 1) {
    std::fprintf(stderr,
                 "thermal-capture: takes no arguments; ignoring them and running (see --help)\n");
  }
  return CaptureRequest::run;
}

void printUsage() {
  std::printf(
      "usage: thermal-capture\n"
      "Loads the camera SDK (%s and %s), prints the libraries'\n"
      "handles and entry points, counts the frames it streams for 3 seconds, asks\n"
      "channels 0 to 4 for a frame and saves the first one it gets in the working\n"
      "directory, replacing an earlier file of that name:\n"
      "  %-22s temperatures, %d signed 32-bit samples\n"
      "  %-22s filtered raw counts, %d unsigned 16-bit samples\n"
      "It takes no arguments and prints its log on standard output.\n"
      "\n"
      "Exit status: 0 after a complete run, whether or not a frame was saved; 1 when\n"
      "a library or an entry point the run needs can't be found.\n"
      "\n"
      "Documentation: docs/thermal-capture.md\n",
      kThermalLibrary, kCoreLibrary, kTempDumpName, kFrameSamples, kFrawDumpName, kFrameSamples);
}

void printVersion() {
  std::printf("thermal-capture %s\n", THERMAL_VERSION);
}
