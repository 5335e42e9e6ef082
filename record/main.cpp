// thermal-record: records the camera's stream frame by frame to a NumPy file,
// with the timing of every frame beside it.

#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "cli/output.h"
#include "platform/system.h"
#include "record/options.h"
#include "record/recorder.h"
#include "record/recording.h"
#include "record/summary.h"
#include "sdk/sdk_api.h"

namespace {

// Why a library could not be loaded, in the system's words, on standard error.
void sayWhyNotLoaded(const SdkLoad& load) {
  std::fflush(stdout);
  if (load.thermalLoadError != nullptr) {
    std::fprintf(stderr, "thermal-record: cannot load ThermalSDK.dll: %s\n", load.thermalLoadError);
  }
  if (load.coreLoadError != nullptr) {
    std::fprintf(stderr, "thermal-record: cannot load CoreSDKLib.dll: %s\n", load.coreLoadError);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ignoreWriteSignals();
  Options o;
  const Result<Request> request = parseOptions(argc, argv, o);
  if (!request) return failWith(kProgram, 2, request.error());
  if (*request != Request::run) {
    printRequested(*request, kProgram, usage());
    return 0;
  }
  if (const Result<> free = checkOutputs(o); !free) return failWith(kProgram, 2, free.error());

  const SdkLoad load = loadSdk();
  if (load.status != LoadStatus::loaded) {
    sayWhyNotLoaded(load);
    return 1;
  }
  Recording recording(o.out, o.csv, o.kind);
  if (const Result<> created = recording.create(o.force); !created) {
    return failWith(kProgram, 2, created.error());
  }

  const RecordOutcome outcome = recordStream(load.api, o, recording);

  // Whatever ended the recording, the frames written so far are kept whole.
  const Result<> finished = recording.finish();
  const bool saved = recording.frames() > 0;
  if (!saved) recording.discard();
  printSummary(recording, outcome.tally, saved);
  const Result<> summaryWritten = standardOutputWritten();
  stopRequestHandled();

  std::string why = endingMessage(outcome.ending, outcome.tally, o);
  if (outcome.ending != Ending::writeFailed && !finished) why = finished.error();
  if (why.empty() && !saved) why = "no frame was recorded";
  if (why.empty() && !summaryWritten) why = summaryWritten.error();
  return why.empty() ? 0 : failWith(kProgram, 3, why);
}
