// The recording loop: the SDK's frames, one read per wake, into a Recording,
// until the frames or seconds asked for, an interruption, a stalled stream or
// a failed write end it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "live/frame_slot.h"
#include "record/options.h"
#include "record/recording.h"
#include "sdk/sdk_api.h"
#include "stats/interval_stats.h"

namespace thermal_record {

// A stream with no frame announced, or no new frame with data, for this long
// has stalled.
constexpr int kStallMs = 2000;

// stalledEmpty: frames came, but every one was empty (stalledData: some had
// data, and none of it new).
enum class Ending { asked, interrupted, stalledAnnounced, stalledData, stalledEmpty, writeFailed };

using Ms = std::chrono::duration<double, std::milli>;

struct Tally {
  std::uint64_t announced = 0, skipped = 0, empty = 0, repeated = 0;
  IntervalStats intervals;
  Ms firstAt{}, lastAt{};  // when the first and the last recorded frame were read
  Result<> written;        // failed when a frame could not be written, with why
  // The channels whose data call gave a frame of the kind recorded, as the
  // camera was asked once the asked one had delivered only empty frames.
  std::vector<int> channelsWithData;
  // Whether the asked channel then gave a frame of the other kind.
  bool otherKindOnChannel = false;
};

struct RecordOutcome {
  Ending ending;
  Tally tally;
};

// Registers the delegate and the stop request, starts the SDK (with its two
// lines), records, and stops the SDK on every path. Frames are read into the
// slot's buffers, when there is one, and each frame recorded is offered to
// the live view there.
RecordOutcome recordStream(const SdkApi& api, const Options& options, Recording& recording,
                           live::FrameSlot* slot);

// What ended the recording, as one line; empty for an ending as asked.
std::string endingMessage(Ending ending, const Tally& tally, const Options& options);

}  // namespace thermal_record
