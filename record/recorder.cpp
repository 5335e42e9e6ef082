#include "record/recorder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/system.h"
#include "platform/wakeup.h"
#include "sdk/frame_format.h"

namespace thermal_record {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStallAfter = std::chrono::milliseconds(kStallMs);
constexpr auto kCheckpointEvery = std::chrono::seconds(1);
constexpr auto kProgressEvery = std::chrono::milliseconds(250);
constexpr unsigned kLongestWaitMs = 50;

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

// Every channel whose data call gives a frame now, read into `buffer` as
// the recording reads its own.
template <typename Sample>
std::vector<int> channelsWithData(const SdkApi& api, Sample* buffer) {
  std::vector<int> channels;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    if (readFrame(api, channel, buffer)) channels.push_back(channel);
  }
  return channels;
}

// The line kept up to date on a terminal while recording.
void showProgress(const Recording& recording, const Tally& tally, Ms elapsed) {
  const double seconds = elapsed.count() / 1000;
  std::fprintf(stderr, "\r%llu frames  %.1f s  %.1f frames/s  %llu skipped  %llu empty ",
               static_cast<unsigned long long>(recording.frames()), seconds,
               seconds > 0 ? static_cast<double>(recording.frames()) / seconds : 0.0,
               static_cast<unsigned long long>(tally.skipped),
               static_cast<unsigned long long>(tally.empty));
  std::fflush(stderr);
}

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
  bool dataSinceRecorded = false;  // whether a frame read since the last recorded one had data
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
    // A frame was announced within the stall time (else the check above
    // ended it), so one at least was read since the last recorded frame:
    // whether any had data tells an empty channel from a repeating one.
    if (now - lastRecorded >= kStallAfter) {
      ending = dataSinceRecorded ? Ending::stalledData : Ending::stalledEmpty;
      break;
    }
    if (now - lastCheckpoint >= kCheckpointEvery) {
      if (const Result<> written = recording.checkpoint(); !written) {
        tally.written = written;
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
    dataSinceRecorded = true;
    const auto readAt = Clock::now();
    // A sensor's noise never repeats exactly: the same frame read again.
    if (recording.frames() > 0 &&
        std::memcmp(current.data(), previous.data(), kFrameSamples * sizeof(Sample)) == 0) {
      ++tally.repeated;
      continue;
    }
    if (const Result<> appended =
            recording.append(current.data(), Ms(readAt - started).count(), tally.announced);
        !appended) {
      tally.written = appended;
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
    dataSinceRecorded = false;
    current.swap(previous);
    if (o.frames > 0 && recording.frames() >= static_cast<std::uint64_t>(o.frames)) break;
  }
  if (progress) std::fprintf(stderr, "\r%70s\r", "");
  // Whether another channel would have served, asked while the camera streams.
  if (ending == Ending::stalledEmpty)
    tally.channelsWithData = channelsWithData(api, current.data());
  return ending;
}

}  // namespace

RecordOutcome recordStream(const SdkApi& api, const Options& o, Recording& recording) {
  initWakeup(g_frames);
  onStopRequest(requestStop);
  api.SetNewIRFrameDelegate(onFrame);
  startSdk(api);
  RecordOutcome outcome{};
  outcome.ending = o.kind == SampleKind::filteredRaw
                       ? record<std::uint16_t>(api, o, recording, outcome.tally)
                       : record<std::int32_t>(api, o, recording, outcome.tally);
  api.Stop();
  return outcome;
}

namespace {

// "channel 0 has", "channels 0 and 1 have", "no channel has".
std::string channelsHave(const std::vector<int>& channels) {
  if (channels.empty()) return "no channel has";
  std::string text = channels.size() == 1 ? "channel " : "channels ";
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (i > 0) text += i + 1 == channels.size() ? " and " : ", ";
    text += std::to_string(channels[i]);
  }
  return text + (channels.size() == 1 ? " has" : " have");
}

}  // namespace

std::string endingMessage(Ending ending, const Tally& tally, const Options& o) {
  const std::string stalled = "the stream stalled: no ";
  const std::string during = " for " + std::to_string(kStallMs) + " ms";
  const std::vector<int>& data = tally.channelsWithData;
  switch (ending) {
    case Ending::stalledEmpty: {
      std::string why = "channel " + std::to_string(o.channel) +
                        " delivers only empty frames (none with data" + during + ")";
      if (std::find(data.begin(), data.end(), o.channel) == data.end()) {
        why += "; " + channelsHave(data) + " " + std::string(formatOf(o.kind).name) + " data";
      }
      return why;
    }
    case Ending::writeFailed:
      return tally.written.error();
    case Ending::stalledAnnounced:
      return stalled + "frame announced" + during;
    case Ending::stalledData:
      return stalled + "new frame with data" + during;
    default:
      return {};
  }
}

}  // namespace thermal_record
