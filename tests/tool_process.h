// Running the tool under test as a process, on either platform.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Line end of the tool's own lines: standard output stays in text mode.
extern const char* const kLineEnd;

struct ToolRun {
  int status;
  std::string out;  // every byte of standard output
  std::string err;  // every byte of standard error
};

// How a run is constrained, beyond its arguments and environment.
struct RunOptions {
  // Non-zero: caps the size of any file the program writes, where the
  // platform can (kFileSizeLimitSupported); writes beyond it fail.
  long long fileSizeLimit = 0;
  // Non-zero: caps the program's memory, where the platform and the build
  // can (kMemoryLimitSupported; not beside a sanitizer's reservations).
  long long memoryLimit = 0;
  // Stops reading standard output after its first line and closes it, as
  // `| head -1` does.
  bool firstLineOnly = false;
  // After `interruptAfterMs`, or once `interruptWhen` holds (then polled, for
  // a minute at most): asks the program to stop as a user does (SIGINT;
  // Ctrl+Break on Windows), closes its terminal (SIGHUP; POSIX only), or
  // kills it outright (then the status is 137), or sends it `signal` (POSIX
  // only). A test that waits for what it needs, not for a time, holds on a
  // slow build or a busy machine.
  enum class Interruption {
    none,
    stopRequest,
    hangup,
    kill,
    signal
  } interruption = Interruption::none;
  int signal = 0;
  int interruptAfterMs = 0;
  std::function<bool()> interruptWhen;
  // Non-empty: standard output goes to this file (such as /dev/full) instead
  // of the test (POSIX only).
  std::string standardOutput;
};

// On the interrupter's thread: waits until the interruption `options` ask
// for is due. False when `ended` turned true first.
bool interruptionDue(const RunOptions& options, const std::atomic<bool>& ended);

// Runs `program` with `args` in `workingDirectory` and the test's environment.
ToolRun runTool(const fs::path& program, const fs::path& workingDirectory,
                const std::vector<std::string>& args = {}, const RunOptions& options = {});
extern const bool kFileSizeLimitSupported;
extern const bool kMemoryLimitSupported;

// What the system says when a file is renamed over a non-empty directory.
extern const int kRenameOverDirectoryError;

void setEnvironment(const char* name, const std::string& value);

// Every byte of a file; empty when it can't be read.
inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number that follows `key` in a tool's output (a JSON report); NaN when
// it is absent.
inline double numberAfter(const std::string& text, const std::string& key) {
  const auto at = text.find(key);
  return at == std::string::npos ? std::nan("") : std::atof(text.c_str() + at + key.size());
}

// Where the test program itself lies; the build's other outputs are found
// relative to it.
fs::path testProgramDirectory();

// Where a scenario's program runs from and where it looks for the SDK.
struct Placement {
  fs::path program;
  fs::path sdkDirectory;   // the directory the tool is built to search
  fs::path besideProgram;  // the program's own directory
};

enum class Program { capture, record };

// Puts a fresh copy of the program under `run` (or uses it in place) and
// empties the SDK directory. With `besideProgram`, the scenario also puts
// libraries beside the program, ahead of the SDK directory in the search.
Placement placeTool(const fs::path& run, bool besideProgram, Program program = Program::capture);
