#include "record/recorder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>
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

// One recording, from Start to the reason it ends: each turn of its loop
// checks the ends, keeps the file and the progress line up to date, waits
// for an announced frame, and takes the one frame read for all announced
// since the last read.
template <typename Sample>
class Session {
 public:
  Session(const SdkApi& api, const Options& o, Recording& recording, Tally& tally,
          live::FrameSlot* slot)
      : api_(api),
        o_(o),
        recording_(recording),
        tally_(tally),
        slot_(slot != nullptr ? *slot : own_.emplace(kBufferBytes, kFrameBytes)) {}

  Ending run() {
    Ending ending = Ending::asked;
    for (;;) {
      const auto now = Clock::now();
      if (const std::optional<Ending> end = endAt(now)) {
        ending = *end;
        break;
      }
      if (Result<> kept = keepUp(now); !kept) {
        tally_.written = kept;
        ending = Ending::writeFailed;
        break;
      }
      if (!announcedSinceLastRead(now)) continue;
      if (Result<> taken = takeFrame(); !taken) {
        tally_.written = taken;
        ending = Ending::writeFailed;
        break;
      }
      if (o_.frames > 0 && recording_.frames() >= static_cast<std::uint64_t>(o_.frames)) break;
    }
    if (progress_) std::fprintf(stderr, "\r%70s\r", "");
    // Whether another channel would have served, asked while the camera streams.
    if (ending == Ending::stalledEmpty) {
      tally_.channelsWithData = channelsWithData(api_, current());
      tally_.otherKindOnChannel = otherKindOnChannel();
    }
    return ending;
  }

 private:
  // Why the recording ends now, if it does: a stop asked, its time up, or a
  // stream that stalled.
  std::optional<Ending> endAt(Clock::time_point now) const {
    if (g_stopRequested.load()) return Ending::interrupted;
    if (o_.seconds > 0 && now - started_ >= limit_) return Ending::asked;
    if (now - lastAnnounced_ >= kStallAfter) return Ending::stalledAnnounced;
    // A frame was announced within the stall time (else the check above
    // ended it), so one at least was read since the last recorded frame:
    // whether any had data tells an empty channel from a repeating one.
    if (now - lastRecorded_ >= kStallAfter) {
      return dataSinceRecorded_ ? Ending::stalledData : Ending::stalledEmpty;
    }
    return std::nullopt;
  }

  // The file's header brought up to date now and then, and the progress line.
  Result<> keepUp(Clock::time_point now) {
    if (now - lastCheckpoint_ >= kCheckpointEvery) {
      if (Result<> written = recording_.checkpoint(); !written) return written;
      lastCheckpoint_ = now;
    }
    if (progress_ && now - lastShown_ >= kProgressEvery) {
      showProgress(recording_, tally_, now - started_);
      lastShown_ = now;
    }
    return {};
  }

  // Waits a little for an announced frame; whether any came since the last
  // read, counted (one read serves every frame announced since the last one).
  bool announcedSinceLastRead(Clock::time_point now) {
    const std::uint32_t count = g_frames.count.load();
    if (count == seen_) {
      waitForWakeup(g_frames, seen_, kLongestWaitMs);
      return false;
    }
    const std::uint32_t fresh = count - seen_;
    seen_ = count;
    tally_.announced += fresh;
    tally_.skipped += fresh - 1;
    lastAnnounced_ = now;
    return true;
  }

  // Reads the frame and records it, unless it is empty or the last one again.
  Result<> takeFrame() {
    Sample* const current = this->current();
    if (!readFrame(api_, o_.channel, current)) {
      ++tally_.empty;
      return {};
    }
    dataSinceRecorded_ = true;
    const auto readAt = Clock::now();
    const auto readAtWall = std::chrono::system_clock::now();
    // A sensor's noise never repeats exactly: the same frame read again.
    if (recording_.frames() > 0 && std::memcmp(current, slot_.last(), kFrameBytes) == 0) {
      ++tally_.repeated;
      return {};
    }
    const double ms = Ms(readAt - started_).count();
    if (Result<> appended = recording_.append(current, ms, tally_.announced); !appended) {
      return appended;
    }
    // The frame handed to the live view where it was read: no copy, no wait.
    slot_.offer({recording_.frames() - 1, ms, recording_.frames(), tally_.skipped, tally_.empty,
                 Ms(readAtWall.time_since_epoch()).count()});
    if (recording_.frames() > 1) {
      tally_.intervals.add(static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(readAt - lastRecorded_).count()));
    }
    if (recording_.frames() == 1) tally_.firstAt = readAt - started_;
    tally_.lastAt = readAt - started_;
    lastRecorded_ = readAt;
    dataSinceRecorded_ = false;
    return {};
  }

  // Whether the asked channel gives a frame of the kind not recorded.
  bool otherKindOnChannel() const {
    using Other = std::conditional_t<sizeof(Sample) == 4, std::uint16_t, std::int32_t>;
    std::vector<Other> buffer(kSdkBufferSamples);
    return readFrame(api_, o_.channel, buffer.data());
  }

  // The buffer the next frame is read into.
  Sample* current() { return static_cast<Sample*>(slot_.back()); }

  static constexpr std::size_t kBufferBytes = kSdkBufferSamples * sizeof(Sample);
  static constexpr std::size_t kFrameBytes = kFrameSamples * sizeof(Sample);

  const SdkApi& api_;
  const Options& o_;
  Recording& recording_;
  Tally& tally_;
  // Frames are read into the slot's buffers, allocated once: the loop
  // itself allocates nothing. Without the live view, a slot of the session's
  // own that nobody takes from.
  std::optional<live::FrameSlot> own_;
  live::FrameSlot& slot_;
  const bool progress_ = standardErrorIsTerminal();
  const Clock::time_point started_ = Clock::now();
  const Clock::duration limit_ =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o_.seconds));
  Clock::time_point lastAnnounced_ = started_, lastRecorded_ = started_;
  Clock::time_point lastCheckpoint_ = started_, lastShown_ = started_;
  std::uint32_t seen_ = 0;
  bool dataSinceRecorded_ = false;  // whether a frame read since the last recorded one had data
};

}  // namespace

RecordOutcome recordStream(const SdkApi& api, const Options& o, Recording& recording,
                           live::FrameSlot* slot) {
  initWakeup(g_frames);
  onStopRequest(requestStop);
  api.SetNewIRFrameDelegate(onFrame);
  startSdk(api);
  RecordOutcome outcome{};
  outcome.ending = o.kind == SampleKind::filteredRaw
                       ? Session<std::uint16_t>(api, o, recording, outcome.tally, slot).run()
                       : Session<std::int32_t>(api, o, recording, outcome.tally, slot).run();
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
      const std::string channel = "channel " + std::to_string(o.channel);
      if (tally.otherKindOnChannel &&
          std::find(data.begin(), data.end(), o.channel) == data.end()) {
        const SampleFormat& other = formatOf(
            o.kind == SampleKind::temperature ? SampleKind::filteredRaw : SampleKind::temperature);
        return channel + " delivers " + std::string(other.name) + " data, not " +
               std::string(formatOf(o.kind).name) + " data; record it with --kind " +
               std::string(other.word);
      }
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
