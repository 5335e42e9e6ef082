#include "record/options.h"

#include "formats/timing_table.h"
#include "platform/files.h"
#include "record/recorder.h"
#include "sdk/frame_format.h"

namespace {

const std::string kLastChannel = std::to_string(kChannelCount - 1);

}  // namespace

std::string usage() {
  return "usage: thermal-record OUT.npy [options]\n"
         "Records the camera's stream frame by frame: the frames to OUT.npy (NumPy, shape\n"
         "(frames, " +
         std::to_string(kFrameHeight) + ", " + std::to_string(kFrameWidth) +
         ")), the time of each to OUT.csv (frame,ms,announced).\n"
         "\n"
         "  --frames N        stop after N recorded frames\n"
         "  --seconds S       stop S seconds after the stream started (a decimal)\n"
         "  --channel C       channel 0 to " +
         kLastChannel +
         " (default 0)\n"
         "  --kind temp|fraw  temperatures (<i4, default) or filtered raw counts (<u2)\n"
         "  --force           replace an existing OUT.npy and OUT.csv, once the new\n"
         "                    recording holds a frame\n"
         "  --help            this text\n"
         "  --version         the version\n"
         "\n"
         "Without --frames or --seconds it records until Ctrl+C. It also stops when the\n"
         "stream stalls: no new frame with data for " +
         std::to_string(kStallMs) +
         " ms.\n"
         "\n"
         "Exit status: 0 recorded as asked; 1 the SDK could not be loaded; 2 bad usage\n"
         "or an output that exists or can't be created; 3 ended early (stalled stream,\n"
         "no frame, a failed write), keeping every whole frame written before, or the\n"
         "summary could not be written to standard output.\n";
}

Result<Request> parseOptions(int argc, char** argv, Options& o) {
  const Option options[] = {
      {"--frames", true,
       [&](const std::string& value) -> Result<> {
         const auto frames = parseWhole(value, 1, 1'000'000'000'000LL);
         if (!frames) return Error{"--frames takes a whole number above 0, not '" + value + "'"};
         o.frames = *frames;
         return {};
       }},
      {"--seconds", true,
       [&](const std::string& value) -> Result<> {
         const auto seconds = parseDecimal(value);
         if (!seconds || *seconds <= 0 || *seconds > 1e9) {
           return Error{"--seconds takes a number of seconds above 0, at most 1000000000, not '" +
                        value + "'"};
         }
         o.seconds = *seconds;
         return {};
       }},
      {"--channel", true,
       [&](const std::string& value) -> Result<> {
         const auto channel = parseWhole(value, 0, kChannelCount - 1);
         if (!channel)
           return Error{"--channel takes 0 to " + kLastChannel + ", not '" + value + "'"};
         o.channel = static_cast<int>(*channel);
         return {};
       }},
      {"--kind", true,
       [&](const std::string& value) -> Result<> {
         const auto kind = sampleKindOfWord(value);
         if (!kind) return Error{"--kind takes temp or fraw, not '" + value + "'"};
         o.kind = *kind;
         return {};
       }},
      {"--force", false,
       [&](const std::string&) -> Result<> {
         o.force = true;
         return {};
       }},
  };
  const auto operand = [&](const std::string& value) -> Result<> {
    if (!o.out.empty()) return Error{"one OUT.npy only; '" + value + "' is a second"};
    o.out = value;
    return {};
  };
  const Result<Request> request = parseCommandLine(argc, argv, options, operand);
  if (!request || *request != Request::run) return request;
  if (o.out.empty()) return Error{"no OUT.npy given (see --help)"};
  const auto csv = timingTablePathOf(o.out);
  if (!csv) return Error{"OUT must be a file name ending in .npy, not '" + o.out + "'"};
  o.csv = *csv;
  return Request::run;
}

Result<> checkOutputs(const Options& o) {
  for (const std::string* path : {&o.out, &o.csv}) {
    const EntryKind kind = entryKind(path->c_str());
    if (kind == EntryKind::none) continue;
    if (!o.force) return Error{existsWithoutForce(*path)};
    // A rename takes the place of a file or a link, and of nothing else.
    if (kind != EntryKind::file) {
      return Error{*path +
                   (kind == EntryKind::directory ? " is a directory" : " is not a regular file") +
                   "; --force replaces only files"};
    }
  }
  return {};
}
