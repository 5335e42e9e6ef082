#include "frame/input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "formats/npy.h"
#include "formats/timing_table.h"
#include "frame/read/beside.h"
#include "frame/read/content_hash.h"
#include "frame/read/dump.h"
#include "frame/read/recording.h"
#include "platform/files.h"

namespace thermal_frame {

namespace {

// The picture plane is as large as the frame in doubles: made only for the
// outputs that show it.
bool wantsPlane(const Options& o) {
  return !o.png.empty() || !o.csv.empty();
}

// Whether the files read are kept in the history, with their hashes.
bool logs(const Options& o) {
  return !o.log.empty();
}

// The hash of a file when the run is logged: none otherwise.
std::unique_ptr<ContentHash> hashFor(const Options& o) {
  return logs(o) ? std::make_unique<ContentHash>() : nullptr;
}

void addRead(Analysis& a, std::string role, const std::string& name, long long bytes,
             long long frames, const ContentHash& hash) {
  a.inputs.push_back({std::move(role), name, bytes, frames, hash.hex()});
}

// The correction table (--nuc) as the history keeps it. Its reader takes its
// members by position, so its hash is read from the start apart; a table is
// a few bytes a pixel.
Result<> addTableRead(const Options& o, Analysis& a) {
  if (!logs(o) || o.nuc.empty()) return {};
  const Result<OpenFile> opened = openBeside(o.nuc);
  if (!opened) return Error{opened.error()};
  const long long size = regularFileSize(opened->get());
  ContentHash hash;
  if (Result<> read = addFileStart(opened->get(), size, hash, o.nuc); !read) return read;
  addRead(a, "table", o.nuc, size, 0, hash);
  return {};
}

// With --edge: the sharpness of the edge in its box, or of the strongest
// edge of `samples`.
Result<> addSharpness(const Options& o, const std::vector<double>& samples, int width, int height,
                      Analysis& a) {
  if (!o.edge) return {};
  EdgeBox box;
  if (o.edge->box) {
    box = *o.edge->box;
  } else {
    const Result<EdgeBox> found = strongestEdge(samples, width, height);
    if (!found) return Error{found.error()};
    box = *found;
  }
  Result<Sharpness> sharpness = slantedEdge(samples, width, height, box);
  if (!sharpness) {
    return Error{(o.edge->box ? "--edge: " : "--edge auto: ") + sharpness.error()};
  }
  a.report.sharpness = std::move(*sharpness);
  return {};
}

Result<> fromFrame(Frame frame, const Options& o, long long index, Analysis& a) {
  if (o.show == Show::noise) {
    return Error{"--show noise needs a recording of several frames, not one frame"};
  }
  const Result<std::optional<Correction>> correction =
      loadCorrection(o.nuc, frame.kind, frame.width, frame.height, o.file);
  if (!correction) return Error{correction.error()};
  if (*correction) (*correction)->apply(frame.samples.data(), frame.samples.data());
  if (Result<> table = addTableRead(o, a); !table) return table;
  a.report = frameReport(frame, o.defectRules);
  a.report.file = o.file;
  if (Result<> edge = addSharpness(o, frame.samples, frame.width, frame.height, a); !edge) {
    return edge;
  }
  if (wantsPlane(o)) a.plane = planeOf(frame, o.units);
  if (!o.html.empty()) {
    a.held = {index};
    a.pageFrames = framePage(frame, correction->has_value());
  }
  return {};
}

// The recording's timing table, when it has one: a table that can't be read
// leaves the timing out with a note, not the run.
void addTiming(const Options& o, Analysis& a) {
  const auto table = timingTablePathOf(o.file);
  if (!table || !fileIdentity(table->c_str()).exists) return;
  Result<Timing> timing = readTiming(*table, a.report.frames, a.held);
  if (!timing) {
    a.notes.push_back("timing left out: " + *table + ": " + timing.error());
    return;
  }
  a.heldMs = std::move(timing->heldMs);
  a.report.timing = std::move(*timing);
}

// What --png and --csv show of a recording: its pixels' mean or noise.
Plane recordingPlane(const SequenceStats& stats, const Options& o, int width, int height) {
  const bool noise = o.show == Show::noise;
  Plane plane{width, height, std::vector<double>(stats.pixelMean.size())};
  for (std::size_t i = 0; i < plane.values.size(); ++i) {
    plane.values[i] = noise ? o.units.spread(stats.pixelNoise[i]) : o.units.of(stats.pixelMean[i]);
  }
  return plane;
}

// Adds the response to the warmer target (--hot): its recording is read in
// one pass, as the cold one was, and the two are then compared.
Result<> addResponse(const Options& o, const SequenceStats& cold, const Correction* correction,
                     Analysis& a) {
  const Report& r = a.report;
  const Result<OpenFile> opened = openBeside(o.hot);
  if (!opened) return Error{opened.error()};
  std::FILE* const file = opened->get();
  const long long size = regularFileSize(file);
  const Result<NpyLayout> read = readNpyHeader(file, size, o.hot);
  if (!read) return misplaced(ReadAs::hot, o.hot, Error{read.error()});
  const NpyLayout& layout = *read;
  if (layout.kind != r.kind || layout.width != r.width || layout.height != r.height) {
    return Error{o.hot + " holds " + std::string(formatOf(layout.kind).word) + " frames of " +
                 std::to_string(layout.width) + "x" + std::to_string(layout.height) + ", " +
                 o.file + " " + std::string(formatOf(r.kind).word) + " frames of " +
                 std::to_string(r.width) + "x" + std::to_string(r.height)};
  }
  if (!layout.sequence || layout.present < 2) {
    return Error{"--hot needs a recording of several frames; " + o.hot + " is not one"};
  }
  if (const auto table = timingTablePathOf(o.hot)) {
    const Result<> apart = checkOutputsAgainst(o, *table, "the timing table of " + o.hot);
    if (!apart) return apart;
  }
  const std::unique_ptr<ContentHash> hash = hashFor(o);
  const Result<SequenceStats> hot = analyzeSequence(file, layout, o.hot, correction, hash.get());
  if (!hot) return Error{hot.error()};
  if (hash) addRead(a, "hot", o.hot, size, layout.present, *hash);
  if (auto growing = stillRecordedNote(layout, size, o.hot, std::nullopt)) {
    a.notes.push_back(std::move(*growing));
  }
  const Defects hotDefects = recordingDefects(*hot, r.width, r.height, o.defectRules);
  const Blackbody coldTarget{.file = o.file,
                             .degrees = o.targets->first,
                             .frames = cold.frames,
                             .mean = &cold.pixelMean,
                             .noise = &cold.pixelNoise,
                             .temporalVariance = cold.temporalVariance};
  const Blackbody hotTarget{.file = o.hot,
                            .degrees = o.targets->second,
                            .frames = hot->frames,
                            .mean = &hot->pixelMean,
                            .noise = &hot->pixelNoise,
                            .temporalVariance = hot->temporalVariance};
  a.report.response = responseOf(
      coldTarget, hotTarget, r.kind, r.width, r.height, r.defects.everyPixel(r.width, r.height),
      hotDefects.everyPixel(r.width, r.height), r.uniformity->total, o.responseRules);
  // The targets are in degrees; the samples are only when the unit says so.
  Response& response = *a.report.response;
  if (o.units.inDegrees()) {
    response.accuracy = accuracyOf(coldTarget, hotTarget, response.defects, r.width, o.units);
  }
  return {};
}

// What --frame and --hot ask of FILE: --frame a recording to pick from,
// --hot a recording of several frames to compare with the warmer one. A
// recording of one frame is a single frame: it has no noise, no drift and
// no timing.
Result<> checkRecordingOptions(const Options& o, bool recording, long long frames) {
  if (o.frame && !recording) {
    return Error{"--frame picks a frame of a recording; " + o.file + " is one frame"};
  }
  if (!o.hot.empty() && (!recording || frames < 2)) {
    return Error{"--hot needs FILE to be a recording of several frames; " + o.file + " is not one"};
  }
  return {};
}

// The refusals a NumPy file's header decides, before any frame is read.
Result<> checkNpy(const NpyLayout& layout, const Options& o) {
  if (o.kind && *o.kind != layout.kind) {
    return Error{o.file + " holds " + std::string(formatOf(layout.kind).word) +
                 " samples, not --kind " + std::string(formatOf(*o.kind).word)};
  }
  if (layout.present == 0) return Error{o.file + " holds no frame"};
  if (o.frame && *o.frame >= layout.present) {
    return Error{"--frame " + std::to_string(*o.frame) + " is past the last frame of " + o.file +
                 " (" + std::to_string(layout.present) + " frames, from 0)"};
  }
  if (const Result<> fits = checkRecordingOptions(o, layout.sequence, layout.present); !fits) {
    return fits;
  }
  // One recording against itself responds nowhere: every pixel would be
  // weak, and the table would mask them all.
  if (!o.hot.empty() && sameFile(o.file.c_str(), o.hot.c_str())) {
    return Error{"--hot " + o.hot + " is " + o.file +
                 " again; a response takes a second recording, of the warmer target"};
  }
  return {};
}

// One frame of a NumPy file: the one --frame picks, or the only one.
Result<> fromNpyFrame(std::FILE* file, const NpyLayout& layout, const Options& o, Analysis& a) {
  const long long index = o.frame.value_or(0);
  Result<Frame> frame = readSequenceFrame(file, layout, index, o.file);
  if (!frame) return Error{frame.error()};
  if (const std::unique_ptr<ContentHash> hash = hashFor(o)) {
    // One frame is read for the analysis: the hash reads every frame the
    // header counts, as a recording's pass would.
    const long long bytes = layout.dataOffset + layout.present * layout.frameBytes;
    if (Result<> read = addFileStart(file, bytes, *hash, o.file); !read) return read;
    addRead(a, "input", o.file, regularFileSize(file), layout.present, *hash);
  }
  return fromFrame(std::move(*frame), o, index, a);
}

// A whole recording: its figures over every frame, its timing table, and
// the warmer recording beside it with --hot.
Result<> fromRecording(const std::shared_ptr<std::FILE>& input, const NpyLayout& layout,
                       const Options& o, Analysis& a) {
  const Result<std::optional<Correction>> correction =
      loadCorrection(o.nuc, layout.kind, layout.width, layout.height, o.file);
  if (!correction) return Error{correction.error()};
  const Correction* corrects = *correction ? &**correction : nullptr;
  if (const auto table = timingTablePathOf(o.file)) {
    const Result<> apart = checkOutputsAgainst(o, *table, "the timing table of " + o.file);
    if (!apart) return apart;
  }
  if (Result<> table = addTableRead(o, a); !table) return table;
  const std::unique_ptr<ContentHash> hash = hashFor(o);
  const Result<SequenceStats> stats =
      analyzeSequence(input.get(), layout, o.file, corrects, hash.get());
  if (!stats) return Error{stats.error()};
  if (hash) addRead(a, "input", o.file, regularFileSize(input.get()), layout.present, *hash);
  a.report = recordingReport(*stats, layout.kind, layout.width, layout.height, o.defectRules,
                             corrects != nullptr);
  a.report.file = o.file;
  if (Result<> edge = addSharpness(o, stats->pixelMean, layout.width, layout.height, a); !edge) {
    return edge;
  }
  if (!o.html.empty()) {
    a.held = heldFrames(stats->frames, o.htmlFrames);
    a.mean = stats->pixelMean;
    a.noise = stats->pixelNoise;
    // The held frames are read again, one at a time, as the page is written.
    a.pageFrames = recordingPage(input, layout, o.file, corrects, a.held, stats->minimum.sample,
                                 stats->maximum.sample);
  }
  addTiming(o, a);
  if (wantsPlane(o)) a.plane = recordingPlane(*stats, o, layout.width, layout.height);
  if (!o.hot.empty()) return addResponse(o, *stats, corrects, a);
  return {};
}

// A NumPy file: its header's refusals and notes, then one frame or the
// whole recording.
Result<Analysis> fromNpy(const std::shared_ptr<std::FILE>& input, long long size,
                         const Options& o) {
  const Result<NpyLayout> read = readNpyHeader(input.get(), size, o.file);
  if (!read) return misplaced(ReadAs::input, o.file, Error{read.error()});
  const NpyLayout& layout = *read;
  if (const Result<> fits = checkNpy(layout, o); !fits) return Error{fits.error()};
  Analysis a;
  if (layout.present < layout.claimed) {
    a.notes.push_back(o.file + " holds " + std::to_string(layout.present) + " of the " +
                      std::to_string(layout.claimed) + " frames its header claims");
  }
  if (auto growing = stillRecordedNote(layout, size, o.file, o.frame)) {
    a.notes.push_back(std::move(*growing));
  }
  const bool oneFrame = !layout.sequence || o.frame || layout.present == 1;
  const Result<> done =
      oneFrame ? fromNpyFrame(input.get(), layout, o, a) : fromRecording(input, layout, o, a);
  if (!done) return Error{done.error()};
  return a;
}

// A dump: one frame, its size and kind told by the file's size or the options.
Result<Analysis> fromDump(std::FILE* input, long long size, const Options& o) {
  if (const Result<> fits = checkRecordingOptions(o, false, 1); !fits) return Error{fits.error()};
  const std::unique_ptr<ContentHash> hash = hashFor(o);
  Result<Frame> frame = loadDump(input, o.file, o.kind, o.width, o.height, hash.get());
  // A pipe cannot be read again from its start: only a file is opened again
  // to tell what else it may be.
  if (!frame) {
    return size >= 0 ? misplaced(ReadAs::input, o.file, Error{frame.error()})
                     : Error{frame.error()};
  }
  Analysis a;
  if (hash) {
    const long long bytes = static_cast<long long>(frame->samples.size()) *
                            static_cast<long long>(formatOf(frame->kind).bytes);
    addRead(a, "input", o.file, bytes, 1, *hash);
  }
  if (Result<> done = fromFrame(std::move(*frame), o, 0, a); !done) return Error{done.error()};
  return a;
}

}  // namespace

Result<Analysis> analyzeInput(const Options& o) {
  // Kept open past the analysis for a recording's page, which reads its
  // frames again as it is written.
  const std::shared_ptr<std::FILE> input(std::fopen(o.file.c_str(), "rb"), [](std::FILE* f) {
    if (f != nullptr) std::fclose(f);
  });
  if (input == nullptr) return Error{"cannot read " + o.file + ": " + std::strerror(errno)};
  const long long size = regularFileSize(input.get());
  char magic[6] = {};
  const bool npy = size >= 10 && std::fread(magic, 1, 6, input.get()) == 6 &&
                   looksLikeNpy(std::string(magic, 6));
  if (size >= 0) std::rewind(input.get());
  return npy ? fromNpy(input, size, o) : fromDump(input.get(), size, o);
}

}  // namespace thermal_frame
