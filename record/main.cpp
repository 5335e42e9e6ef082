// thermal-record: records the camera's stream frame by frame to a NumPy file,
// with the timing of every frame beside it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/output.h"
#include "cli/text.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/wakeup.h"
#include "record/recording.h"
#include "sdk/sdk_api.h"
#include "stats/interval_stats.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr const char* kUsage =
    "usage: thermal-record OUT.npy [options]\n"
    "Records the camera's stream frame by frame: the frames to OUT.npy (NumPy, shape\n"
    "(frames, 120, 160)), the time of each to OUT.csv (frame,ms,announced).\n"
    "\n"
    "  --frames N        stop after N recorded frames\n"
    "  --seconds S       stop S seconds after the stream started (a decimal)\n"
    "  --channel C       channel 0 to 4 (default 0)\n"
    "  --kind temp|fraw  temperatures (<i4, default) or filtered raw counts (<u2)\n"
    "  --force           replace an existing OUT.npy and OUT.csv, once the new\n"
    "                    recording holds a frame\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "Without --frames or --seconds it records until Ctrl+C. It also stops when the\n"
    "stream stalls: no new frame with data for 2000 ms.\n"
    "\n"
    "Exit status: 0 recorded as asked; 1 the SDK could not be loaded; 2 bad usage\n"
    "or an output that exists or can't be created; 3 ended early (stalled stream,\n"
    "no frame, a failed write), keeping every whole frame written before, or the\n"
    "summary could not be written to standard output.\n";

constexpr auto kStallAfter = std::chrono::milliseconds(2000);
constexpr auto kCheckpointEvery = std::chrono::seconds(1);
constexpr auto kProgressEvery = std::chrono::milliseconds(250);
constexpr unsigned kLongestWaitMs = 50;

struct Options {
  std::string out, csv;
  long long frames = 0;  // 0: no limit
  double seconds = 0;    // 0: no limit
  int channel = 0;
  bool filteredRaw = false;
  bool force = false;
};

[[noreturn]] void fail(int status, const std::string& message) {
  std::fprintf(stderr, "thermal-record: %s\n", printable(message).c_str());
  std::exit(status);
}

constexpr OptionRule kOptions[] = {
    {"--frames", true}, {"--seconds", true}, {"--channel", true},  {"--kind", true},
    {"--force", false}, {"--help", false},   {"--version", false},
};

Options parse(int argc, char** argv) {
  std::vector<Argument> arguments;
  std::string error;
  if (!splitArguments(argc, argv, kOptions, arguments, error)) fail(2, error);
  Options o;
  for (const Argument& a : arguments) {
    const std::string& value = a.value;
    long long whole = 0;
    if (!a.isOption) {
      if (!o.out.empty()) fail(2, "one OUT.npy only; '" + value + "' is a second");
      o.out = value;
    } else if (a.name == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (a.name == "--version") {
      std::printf("thermal-record %s\n", THERMAL_VERSION);
      std::exit(0);
    } else if (a.name == "--frames") {
      if (!parseWhole(value, 1, 1'000'000'000'000LL, whole)) {
        fail(2, "--frames takes a whole number above 0, not '" + value + "'");
      }
      o.frames = whole;
    } else if (a.name == "--seconds") {
      if (!parseDecimal(value, o.seconds) || o.seconds <= 0 || o.seconds > 1e9) {
        fail(2, "--seconds takes a number of seconds above 0, at most 1000000000, not '" + value +
                    "'");
      }
    } else if (a.name == "--channel") {
      if (!parseWhole(value, 0, 4, whole)) fail(2, "--channel takes 0 to 4, not '" + value + "'");
      o.channel = static_cast<int>(whole);
    } else if (a.name == "--kind") {
      if (value != "temp" && value != "fraw") {
        fail(2, "--kind takes temp or fraw, not '" + value + "'");
      }
      o.filteredRaw = value == "fraw";
    } else {
      o.force = true;
    }
  }
  if (o.out.empty()) fail(2, "no OUT.npy given (see --help)");
  const auto slash = o.out.find_last_of("/\\");
  const std::string base = slash == std::string::npos ? o.out : o.out.substr(slash + 1);
  if (base.size() <= 4 || !base.ends_with(".npy")) {
    fail(2, "OUT must be a file name ending in .npy, not '" + o.out + "'");
  }
  o.csv = o.out.substr(0, o.out.size() - 4) + ".csv";
  return o;
}

// What the SDK's streaming threads touch: one count, raised per frame.
Wakeup g_frames;
std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// As cheap as the capture tool's delegate: one atomic increment, and a wake
// only while the reader sleeps. It never blocks, allocates or writes.
extern "C" void onFrame(const void*, std::int32_t, std::int32_t) {
  raiseWakeup(g_frames);
}

void requestStop() {
  g_stopRequested.store(true);
  nudgeWakeup(g_frames);
}

// Reads one frame of `channel` into `buffer` (kSdkBufferSamples, zeroed
// first, as the capture tool's probe does): whether it holds a frame.
template <typename Sample>
bool readFrame(const SdkApi& api, int channel, Sample* buffer) {
  std::memset(buffer, 0, kSdkBufferSamples * sizeof(Sample));
  std::int32_t rc = 0;
  if constexpr (sizeof(Sample) == 4) {
    rc = api.MAG_GetTemperatureData_Raw(channel, buffer, 1, 1);
  } else {
    rc = api.MAG_GetFilteredRaw(channel, buffer, kFrameSamples);
  }
  return rc != 0 && buffer[0] != 0;
}

enum class Ending { asked, interrupted, stalledAnnounced, stalledData, writeFailed };

struct Tally {
  std::uint64_t announced = 0, skipped = 0, empty = 0, repeated = 0;
  IntervalStats intervals;
  Ms firstAt{}, lastAt{};  // when the first and the last recorded frame were read
  std::string writeError;
};

// The line kept up to date on a terminal while recording.
void showProgress(const Recording& recording, const Tally& tally, Ms elapsed) {
  const double seconds = elapsed.count() / 1000;
  std::fprintf(stderr, "\r%llu frames  %.1f s  %.1f frames/s  %llu skipped ",
               static_cast<unsigned long long>(recording.frames()), seconds,
               seconds > 0 ? static_cast<double>(recording.frames()) / seconds : 0.0,
               static_cast<unsigned long long>(tally.skipped));
  std::fflush(stderr);
}

// The recording loop: one read per wake, until asked, interrupted or stalled.
template <typename Sample>
Ending record(const SdkApi& api, const Options& o, Recording& recording, Tally& tally) {
  // Allocated once: the loop itself allocates nothing.
  std::vector<Sample> current(kSdkBufferSamples), previous(kSdkBufferSamples);
  const bool progress = standardErrorIsTerminal();
  const auto started = Clock::now();
  const bool timed = o.seconds > 0;
  const auto limit =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  auto lastAnnounced = started, lastRecorded = started, lastCheckpoint = started;
  auto lastShown = started, lastFrameAt = started;
  std::uint32_t seen = 0;
  Ending ending = Ending::asked;
  for (;;) {
    const auto now = Clock::now();
    if (g_stopRequested.load()) {
      ending = Ending::interrupted;
      break;
    }
    if (timed && now - started >= limit) break;
    if (now - lastAnnounced >= kStallAfter) {
      ending = Ending::stalledAnnounced;
      break;
    }
    if (now - lastRecorded >= kStallAfter) {
      ending = Ending::stalledData;
      break;
    }
    if (now - lastCheckpoint >= kCheckpointEvery) {
      if (!recording.checkpoint(tally.writeError)) {
        ending = Ending::writeFailed;
        break;
      }
      lastCheckpoint = now;
    }
    if (progress && now - lastShown >= kProgressEvery) {
      showProgress(recording, tally, now - started);
      lastShown = now;
    }

    const std::uint32_t count = g_frames.count.load();
    if (count == seen) {
      waitForWakeup(g_frames, seen, kLongestWaitMs);
      continue;
    }
    // One read serves every frame announced since the last one.
    const std::uint32_t fresh = count - seen;
    seen = count;
    tally.announced += fresh;
    tally.skipped += fresh - 1;
    lastAnnounced = now;

    if (!readFrame(api, o.channel, current.data())) {
      ++tally.empty;
      continue;
    }
    const auto readAt = Clock::now();
    // A sensor's noise never repeats exactly: the same frame read again.
    if (recording.frames() > 0 &&
        std::memcmp(current.data(), previous.data(), kFrameSamples * sizeof(Sample)) == 0) {
      ++tally.repeated;
      continue;
    }
    if (!recording.append(current.data(), Ms(readAt - started).count(), tally.announced,
                          tally.writeError)) {
      ending = Ending::writeFailed;
      break;
    }
    if (recording.frames() > 1) {
      tally.intervals.add(static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(readAt - lastFrameAt).count()));
    }
    if (recording.frames() == 1) tally.firstAt = readAt - started;
    tally.lastAt = readAt - started;
    lastFrameAt = readAt;
    lastRecorded = readAt;
    current.swap(previous);
    if (o.frames > 0 && recording.frames() >= static_cast<std::uint64_t>(o.frames)) break;
  }
  if (progress) std::fprintf(stderr, "\r%60s\r", "");
  return ending;
}

void printSummary(const Recording& recording, const Tally& tally, bool saved) {
  // The rate over the span the frames were read in: the wait that ended a
  // stalled stream is no part of it.
  const double seconds = (tally.lastAt - tally.firstAt).count() / 1000;
  const auto frames = recording.frames();
  std::printf("frames    %llu in %.3f s (%.2f per second)\n",
              static_cast<unsigned long long>(frames), seconds,
              seconds > 0 ? static_cast<double>(frames - 1) / seconds : 0.0);
  std::printf("skipped   %llu\n", static_cast<unsigned long long>(tally.skipped));
  std::printf("empty     %llu\n", static_cast<unsigned long long>(tally.empty));
  std::printf("repeated  %llu\n", static_cast<unsigned long long>(tally.repeated));
  if (tally.intervals.count() > 0) {
    std::printf("interval  min %.3f ms, median %.3f ms, max %.3f ms\n", tally.intervals.minimumMs(),
                tally.intervals.medianMs(), tally.intervals.maximumMs());
  } else {
    std::printf("interval  none (fewer than two frames)\n");
  }
  if (saved) {
    std::printf("saved     %s %s\n", printable(recording.npyPath()).c_str(),
                printable(recording.csvPath()).c_str());
  } else {
    std::printf("saved     nothing\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  ignoreWriteSignals();
  const Options o = parse(argc, argv);
  // A typo must not cost an earlier recording: both names are checked before
  // anything is loaded or created. With --force they are replaced only once
  // the new recording holds a frame, and only by a rename, which takes the
  // place of a file or a link and of nothing else.
  for (const std::string* path : {&o.out, &o.csv}) {
    const EntryKind kind = entryKind(path->c_str());
    if (kind == EntryKind::none) continue;
    if (!o.force) fail(2, *path + " exists; --force replaces it");
    if (kind != EntryKind::file) {
      fail(2, *path +
                  (kind == EntryKind::directory ? " is a directory" : " is not a regular file") +
                  "; --force replaces only files");
    }
  }

  const SdkLoad load = loadSdk();
  if (load.status != LoadStatus::loaded) {
    std::fflush(stdout);
    if (load.thermalLoadError != nullptr) {
      std::fprintf(stderr, "thermal-record: cannot load ThermalSDK.dll: %s\n",
                   load.thermalLoadError);
    }
    if (load.coreLoadError != nullptr) {
      std::fprintf(stderr, "thermal-record: cannot load CoreSDKLib.dll: %s\n", load.coreLoadError);
    }
    return 1;
  }
  const SdkApi& api = load.api;

  Recording recording(o.out, o.csv, o.filteredRaw ? "<u2" : "<i4",
                      o.filteredRaw ? sizeof(std::uint16_t) : sizeof(std::int32_t));
  std::string error;
  if (!recording.create(o.force, error)) fail(2, error);

  initWakeup(g_frames);
  onStopRequest(requestStop);
  api.SetNewIRFrameDelegate(onFrame);
  startSdk(api);

  Tally tally;
  const Ending ending = o.filteredRaw ? record<std::uint16_t>(api, o, recording, tally)
                                      : record<std::int32_t>(api, o, recording, tally);
  api.Stop();

  // Whatever ended the recording, the frames written so far are kept whole.
  std::string finishError;
  const bool finished = recording.finish(finishError);
  const bool saved = recording.frames() > 0;
  if (!saved) recording.discard();
  printSummary(recording, tally, saved);
  std::string unwritten;
  const bool summaryWritten = standardOutputWritten(unwritten);
  stopRequestHandled();

  std::string why;
  if (ending == Ending::writeFailed) {
    why = tally.writeError;
  } else if (!finished) {
    why = finishError;
  } else if (ending == Ending::stalledAnnounced) {
    why = "the stream stalled: no frame announced for 2000 ms";
  } else if (ending == Ending::stalledData) {
    why = "the stream stalled: no new frame with data for 2000 ms";
  } else if (!saved) {
    why = "no frame was recorded";
  } else if (!summaryWritten) {
    why = "cannot write standard output: " + unwritten;
  }
  if (!why.empty()) fail(3, why);
  return 0;
}
