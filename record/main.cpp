// thermal-record: records the camera's stream frame by frame to a NumPy file,
// with the timing of every frame beside it.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cli/command_line.h"
#include "cli/output.h"
#include "live/frame_slot.h"
#include "live/page.h"
#include "live/server.h"
#include "platform/system.h"
#include "record/options.h"
#include "record/recorder.h"
#include "record/recording.h"
#include "record/summary.h"
#include "sdk/frame_format.h"
#include "sdk/sdk_api.h"

using namespace thermal_record;

namespace {

// Why each library that could not be loaded was not, in the system's words;
// the status a missing library ends the run with.
int failToLoad(const SdkLoad& load) {
  std::fflush(stdout);
  int status = 1;
  for (const auto& [name, why] : {std::pair{kThermalLibrary, load.thermalLoadError},
                                  std::pair{kCoreLibrary, load.coreLoadError}}) {
    if (why != nullptr)
      status = failWith(kProgram, 1, std::string("cannot load ") + name + ": " + why);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ignoreWriteSignals();
  Options o;
  if (const auto status = answerBeforeRun(parseOptions(argc, argv, o), kProgram, usage)) {
    return *status;
  }
  if (const Result<> apart = checkOutputs(o); !apart) return failWith(kProgram, 2, apart.error());
  Result<std::optional<Correction>> correction = readNuc(o);
  if (!correction) return failWith(kProgram, 2, correction.error());

  // Every output is made, under its fresh name, before the live view listens
  // and the SDK is loaded: a path that can't be written is found first.
  Recording recording(o.out, o.csv, o.kind);
  if (const Result<> created = recording.create(o.force); !created) {
    return failWith(kProgram, 2, created.error());
  }

  // The live view listens before the SDK is loaded: an address it can't
  // listen on is bad use, found before anything starts.
  std::optional<live::FrameSlot> slot;
  std::unique_ptr<live::Server> server;
  if (o.live) {
    const auto bytes = static_cast<std::size_t>(formatOf(o.kind).bytes);
    slot.emplace(bytes * kSdkBufferSamples, bytes * kFrameSamples);
    const Correction* table = *correction ? &**correction : nullptr;
    std::string page = live::livePage(o.kind, o.units, kFrameWidth, kFrameHeight, table, o.nuc);
    Result<std::unique_ptr<live::Server>> started =
        live::Server::start(o.listen.value_or(live::ListenAddress{}), std::move(page), *slot,
                            live::Sent{o.kind, std::move(*correction)});
    if (!started) {
      recording.discard();
      return failWith(kProgram, 2, started.error());
    }
    server = std::move(*started);
    if (!server->loopback()) {
      tell(kProgram,
           "warning: not a loopback address: anyone who can reach it and has the address below "
           "can watch");
    }
    std::fprintf(stderr, "live     %s\n", server->url().c_str());
    std::fflush(stderr);
  }

  const SdkLoad load = loadSdk();
  if (load.status != LoadStatus::loaded) {
    recording.discard();
    return failToLoad(load);
  }

  const RecordOutcome outcome = recordStream(load.api, o, recording, slot ? &*slot : nullptr);

  // Whatever ended the recording, the frames written so far are kept whole.
  const Result<> finished = recording.finish();
  // The pages see the last frame and that the stream ended; then the server closes.
  if (server) server->end();
  const bool saved = recording.keeps() && recording.frames() > 0;
  if (!saved) recording.discard();
  printSummary(recording, outcome.tally, saved);
  const Result<> summaryWritten = standardOutputWritten();
  stopRequestHandled();

  std::string why = endingMessage(outcome.ending, outcome.tally, o);
  if (outcome.ending != Ending::writeFailed && !finished) why = finished.error();
  if (why.empty() && recording.frames() == 0) why = "no frame was recorded";
  if (why.empty() && !summaryWritten) why = summaryWritten.error();
  return why.empty() ? 0 : failWith(kProgram, 3, why);
}
