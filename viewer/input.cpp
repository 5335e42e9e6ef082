/*
 * Reads the input file once and turns it into an Analysis. A NumPy file goes through fromNpy, and
 * anything else is loaded as a dump and passed to fromFrame. A NumPy array of one frame, or the
 * frame --frame picks, also goes through fromFrame. A recording of several frames is read in one
 * pass by analyzeSequence and summarised by fromRecording; with --hot, addResponse then sets it
 * against a warmer recording using the uniformity fromRecording stored. An optional correction
 * table is checked against the frames' geometry and kind and applied to the samples before
 * statistics are taken. For --html the Analysis carries a read callback that returns the page's
 * bytes of each held frame, and for a recording it rereads the still-open input on each call.
 */
#include "viewer/input.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "formats/npy.h"
#include "formats/raw_dump.h"
#include "formats/timing_table.h"
#include "platform/files.h"
#include "stats/figures.h"
#include "viewer/analysis/correction.h"
#include "viewer/analysis/defects.h"
#include "viewer/analysis/sequence.h"
#include "viewer/analysis/uniformity.h"
#include "viewer/read/dump.h"
#include "viewer/read/recording.h"

namespace thermal_frame {

namespace {

// Closes the input on every path.
struct InputFile {
  std::FILE* file;
  ~InputFile() {
    // A null stream is skipped, so the holder may be built from any stream that openBeside
    // returned.
    if (file != nullptr) std::fclose(file);
  }
};

// A file read beside the input (the hot recording, the table): only a
// regular file, whose size tells how much to read, and a FIFO must not hold
// the run up.
Result<std::FILE*> openBeside(const std::string& path) {
  // openRegularFile fills error only when it returns null, and whyNotOpened turns that code into
  // words for the message.
  int error = 0;
  std::FILE* file = openRegularFile(path.c_str(), error);
  if (file == nullptr) {
    return Error{"cannot read " + path + ": " + whyNotOpened(error)};
  }
  return file;
}

// The table of --nuc, when given: read whole and checked against the
// frames it is to correct (a table of the first format does not say their
// kind).
Result<std::optional<Correction>> loadCorrection(const Options& o, SampleKind kind, int width,
                                                 int height) {
  // With no --nuc the result is an empty optional, which callers take as no correction rather than
  // as a failure.
  if (o.nuc.empty()) return std::optional<Correction>{};
  const Result<std::FILE*> opened = openBeside(o.nuc);
  if (!opened) return Error{opened.error()};
  // input closes the table's stream on every return below, the error returns included.
  const InputFile input{*opened};
  Result<CorrectionTable> table =
      readCorrectionTable(input.file, regularFileSize(input.file), o.nuc);
  if (!table) return Error{table.error()};
  // For example, a table made for 160x120 against frames of 80x60 is refused here, before any
  // sample is touched.
  if (table->width != width || table->height != height) {
    return Error{o.nuc + " corrects frames of " + std::to_string(table->width) + "x" +
                 std::to_string(table->height) + ", " + o.file + " holds frames of " +
                 std::to_string(width) + "x" + std::to_string(height)};
  }
  // A table that names no kind fits frames of either kind; one that names a kind must name the
  // frames' own.
  if (table->kind && *table->kind != kind) {
    return Error{o.nuc + " corrects " + std::string(formatOf(*table->kind).word) + " samples, " +
                 o.file + " holds " + std::string(formatOf(kind).word) + " samples"};
  }
  return std::optional<Correction>(std::move(*table));
}

// How the page holds frames of `kind` whose samples lie from `lowest` to
// `highest`: as doubles once corrected; temperatures within 16 bits of their
// lowest as 16 bits above it (half the bytes); else as the file holds them.
PageFrames pageFormat(SampleKind kind, bool corrected, double lowest, double highest,
                      std::size_t pixels) {
  PageFrames page;
  if (corrected) {
    // Corrected samples need not be whole numbers any more, so they go out as 8-byte little-endian
    // doubles.
    page.dtype = "<f8";
    page.bytes = pixels * sizeof(double);
  } else if (kind == SampleKind::temperature && highest - lowest <= 65535) {
    page.dtype = formatOf(SampleKind::filteredRaw).descr;
    page.base = lowest;
    page.bytes = pixels * 2;
  } else {
    page.dtype = formatOf(kind).descr;
    page.bytes = pixels * static_cast<std::size_t>(formatOf(kind).bytes);
  }
  return page;
}

// A frame's bytes in the page, as `page` holds them.
std::string pageBytes(const PageFrames& page, const Frame& frame) {
  // Corrected pages take the doubles' bytes exactly as they lie in memory.
  if (page.dtype == "<f8") {
    return std::string(reinterpret_cast<const char*>(frame.samples.data()),
                       frame.samples.size() * sizeof(double));
  }
  // A base of 0 subtracts nothing, so the samples are encoded directly in the kind the page's
  // descr names.
  if (page.base == 0) return encodeSamples(*sampleKindOfDescr(page.dtype), frame.samples);
  // Otherwise each sample becomes its distance above base. pageFormat chose base as the lowest
  // sample and checked the span, so every value here lies from 0 to 65535.
  std::vector<double> above(frame.samples.size());
  for (std::size_t i = 0; i < above.size(); ++i) above[i] = frame.samples[i] - page.base;
  return encodeSamples(SampleKind::filteredRaw, above);
}

// The same from a frame's bytes as the file holds them, without making
// numbers of them: a long page's frames go out as fast as they are read.
std::string pageBytes(const PageFrames& page, SampleKind kind, std::string bytes) {
  // When the page keeps the file's own format, the bytes pass through untouched. Otherwise
  // pageFormat chose 16 bits above the lowest, which it does only for temperatures.
  if (page.dtype == formatOf(kind).descr) return bytes;
  // Temperatures as 16 bits above the lowest.
  const auto base = static_cast<std::int64_t>(page.base);
  // Each 4-byte sample becomes 2 bytes, so the output is half the size of the input.
  std::string out(bytes.size() / 2, '\0');
  for (std::size_t i = 0, o = 0; i + 4 <= bytes.size(); i += 4, o += 2) {
    // The sample is put together little-endian from its four bytes and read as a signed 32-bit
    // value.
    const std::int32_t value = static_cast<std::int32_t>(
        static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8 |
        static_cast<unsigned char>(bytes[i + 2]) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 24);
    // Example: with base 29000, a sample of 29500 gives 500, written low byte first as 0xF4 0x01.
    const auto above = static_cast<std::uint16_t>(value - base);
    out[o] = static_cast<char>(above & 0xff);
    out[o + 1] = static_cast<char>(above >> 8);
  }
  return out;
}

// Fills the Analysis for a single frame: a dump, a one-frame array or --frame K of a recording.
// index is the frame's number in its file and becomes the page's only held frame.
Result<> fromFrame(Frame frame, const Options& o, long long index, Analysis& a) {
  // This check comes before the correction table is opened, so this error is the one reported even
  // when --nuc is also wrong.
  if (o.show == Show::noise) {
    return Error{"--show noise needs a recording of several frames, not one frame"};
  }
  const Result<std::optional<Correction>> correction =
      loadCorrection(o, frame.kind, frame.width, frame.height);
  if (!correction) return Error{correction.error()};
  // The correction runs in place, before frameStats, so the report, the defects and the plane all
  // describe corrected samples.
  if (*correction) (*correction)->apply(frame.samples.data(), frame.samples.data());
  const FrameStats stats = frameStats(frame);
  Report& r = a.report;
  r.kind = frame.kind;
  r.width = frame.width;
  r.height = frame.height;
  r.minimum = stats.minimum;
  r.maximum = stats.maximum;
  r.mean = stats.mean;
  r.stddev = stats.stddev;
  r.defects = findDefects(frame.samples, frame.width, frame.height, o.defectRules);
  a.plane = planeOf(frame, o.units);
  if (!o.html.empty()) {
    a.held = {index};
    // The frame's own extremes decide whether temperatures fit in 16 bits above the lowest.
    a.pageFrames = pageFormat(frame.kind, correction->has_value(), stats.minimum.sample,
                              stats.maximum.sample, frame.samples.size());
    // The page's bytes are made once and shared with the read callback, which ignores its argument
    // and returns them for any k.
    const auto bytes = std::make_shared<const std::string>(pageBytes(a.pageFrames, frame));
    a.pageFrames.read = [bytes](std::size_t) -> Result<std::string> { return *bytes; };
  }
  return {};
}

// Gathers the per-pixel history that findDefects weighs beside the mean plane. medianNoise is
// passed in, so each caller supplies the median of its own recording.
PixelHistory historyOf(const SequenceStats& stats, double medianNoise) {
  return {stats.pixelNoise, stats.unchanged, medianNoise, stats.frames, stats.repeatRate};
}

// Fills the report and the plane from one pass over a recording. corrected says whether a
// correction table was applied while reading, and only then is correctability set.
void fromRecording(const SequenceStats& stats, const Options& o, bool corrected, Analysis& a) {
  Report& r = a.report;
  r.recording = true;
  r.frames = stats.frames;
  r.minimum = stats.minimum;
  r.maximum = stats.maximum;
  r.mean = stats.mean;
  r.stddev = stats.stddev;
  r.noiseMedian = median(stats.pixelNoise);
  r.noiseMean = meanOf(stats.pixelNoise);
  const double variance = stats.temporalVariance;
  // The noise RMS is the square root of the temporal variance, the same variance that uniformity
  // and flicker are judged against.
  r.noiseRms = std::sqrt(variance);
  r.drift = Drift{stats.firstFrameMean, stats.lastFrameMean,
                  stats.highestFrameMean - stats.lowestFrameMean};
  r.uniformity = uniformityOf(stats.pixelMean, r.width, r.height, variance, stats.frames);
  r.flicker = flickerOf(stats.columnFlicker, stats.rowFlicker, variance);
  // What the correction left of the pattern, against the noise it can't
  // take out; without noise there is nothing to hold a pattern against,
  // unless none is left either.
  if (corrected) {
    // uniformityOf has just set r.uniformity, so it can be dereferenced here.
    const double total = r.uniformity->total;
    // Example: a pattern of 3 left against a noise of 1.5 gives 2. With no noise, any pattern left
    // gives NaN, and none left gives 0.
    r.correctability = *r.noiseRms > 0 ? total / *r.noiseRms : total > 0 ? std::nan("") : 0;
  }
  const PixelHistory history = historyOf(stats, *r.noiseMedian);
  // Defects are judged on the per-pixel mean, with the history letting pixels that never change or
  // are too noisy be told apart.
  r.defects = findDefects(stats.pixelMean, r.width, r.height, o.defectRules, &history);
  if (!o.html.empty()) {
    // held is set only when a page is written; otherwise it stays empty when it is handed to
    // readTiming below.
    a.held = heldFrames(stats.frames, o.htmlFrames);
    a.mean = stats.pixelMean;
    a.noise = stats.pixelNoise;
  }
  // A missing timing table is skipped without a word. One that exists but can't be read becomes a
  // note, and the run goes on without timing.
  if (const auto table = timingTablePathOf(o.file); table && fileIdentity(table->c_str()).exists) {
    Result<Timing> timing = readTiming(*table, stats.frames, a.held);
    if (timing) {
      a.heldMs = std::move(timing->heldMs);
      r.timing = std::move(*timing);
    } else {
      a.notes.push_back("timing left out: " + *table + ": " + timing.error());
    }
  }
  const bool noise = o.show == Show::noise;
  // --show noise maps each pixel's standard deviation through the units' spread; otherwise each
  // pixel's mean goes through the units' value.
  a.plane = Plane{r.width, r.height, std::vector<double>(stats.pixelMean.size())};
  for (std::size_t i = 0; i < a.plane.values.size(); ++i) {
    a.plane.values[i] =
        noise ? o.units.spread(stats.pixelNoise[i]) : o.units.of(stats.pixelMean[i]);
  }
}

// The hot recording beside the cold one: read in one pass as the cold one
// was, then the two together.
Result<> addResponse(const Options& o, const SequenceStats& cold, const Correction* correction,
                     Analysis& a) {
  // r is a read-only view of the report; the response is written through a.report at the end.
  const Report& r = a.report;
  const Result<std::FILE*> opened = openBeside(o.hot);
  if (!opened) return Error{opened.error()};
  // input closes the hot recording whenever this function returns.
  const InputFile input{*opened};
  const Result<NpyLayout> read = readNpyHeader(input.file, regularFileSize(input.file), o.hot);
  if (!read) return Error{read.error()};
  const NpyLayout& layout = *read;
  // The two recordings must agree in sample kind and geometry, or their pixels could not be
  // paired.
  if (layout.kind != r.kind || layout.width != r.width || layout.height != r.height) {
    return Error{o.hot + " holds " + std::string(formatOf(layout.kind).word) + " frames of " +
                 std::to_string(layout.width) + "x" + std::to_string(layout.height) + ", " +
                 o.file + " " + std::string(formatOf(r.kind).word) + " frames of " +
                 std::to_string(r.width) + "x" + std::to_string(r.height)};
  }
  // A single frame, or fewer than two frames actually present, has no temporal noise to set a
  // response against.
  if (!layout.sequence || layout.present < 2) {
    return Error{"--hot needs a recording of several frames; " + o.hot + " is not one"};
  }
  // When the hot file's name yields a timing table path, the outputs are checked so that none of
  // them can overwrite that table.
  if (const auto table = timingTablePathOf(o.hot)) {
    const Result<> free = checkOutputsAgainst(o, *table, "the timing table of " + o.hot);
    if (!free) return Error{free.error()};
  }
  // The hot recording is read with the same correction as the cold one, so both sides of the
  // response are treated alike.
  const Result<SequenceStats> hot = analyzeSequence(input.file, layout, o.hot, correction);
  if (!hot) return Error{hot.error()};
  // The hot recording's defects are found with its own median noise, not the cold one's.
  const PixelHistory history = historyOf(*hot, median(hot->pixelNoise));
  const Defects hotDefects =
      findDefects(hot->pixelMean, r.width, r.height, o.defectRules, &history);
  // The targets point into cold and *hot, which outlive the responseOf call. o.targets is
  // dereferenced without a check, so it must hold both temperatures whenever --hot is given.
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
  // The cold and hot defect masks go in separately, together with the cold recording's total
  // non-uniformity, which fromRecording must already have set.
  a.report.response = responseOf(
      coldTarget, hotTarget, r.kind, r.width, r.height, r.defects.everyPixel(r.width, r.height),
      hotDefects.everyPixel(r.width, r.height), r.uniformity->total, o.responseRules);
  return {};
}

// Analyses a NumPy file. input is shared so that the page's read callback can keep the file open
// after this function returns.
Result<Analysis> fromNpy(const std::shared_ptr<std::FILE>& input, long long size,
                         const Options& o) {
  std::FILE* const file = input.get();
  const Result<NpyLayout> read = readNpyHeader(file, size, o.file);
  if (!read) return Error{read.error()};
  const NpyLayout& layout = *read;
  // An explicit --kind must agree with the header; without it, the header decides.
  if (o.kind && *o.kind != layout.kind) {
    return Error{o.file + " holds " + std::string(formatOf(layout.kind).word) +
                 " samples, not --kind " + std::string(formatOf(*o.kind).word)};
  }
  if (layout.present == 0) return Error{o.file + " holds no frame"};
  // --frame counts from 0, so it must be below the number of frames actually present, not the
  // number the header claims.
  if (o.frame && *o.frame >= layout.present) {
    return Error{"--frame " + std::to_string(*o.frame) + " is past the last frame of " + o.file +
                 " (" + std::to_string(layout.present) + " frames, from 0)"};
  }
  if (!layout.sequence && o.frame) {
    return Error{"--frame picks a frame of a recording; " + o.file + " is one frame"};
  }
  Analysis a;
  // A short file is analysed as far as it goes, with a note rather than an error.
  if (layout.present < layout.claimed) {
    a.notes.push_back(o.file + " holds " + std::to_string(layout.present) + " of the " +
                      std::to_string(layout.claimed) + " frames its header claims");
  }
  a.report.file = o.file;
  a.report.kind = layout.kind;
  a.report.width = layout.width;
  a.report.height = layout.height;
  // A recording of one frame is a single frame: it has no noise, no drift and
  // no timing.
  if (!o.hot.empty() && (!layout.sequence || layout.present < 2)) {
    return Error{"--hot needs FILE to be a recording of several frames; " + o.file + " is not one"};
  }
  // One recording against itself responds nowhere: every pixel would be
  // weak, and the table would mask them all.
  if (!o.hot.empty() && sameFile(o.file.c_str(), o.hot.c_str())) {
    return Error{"--hot " + o.hot + " is " + o.file +
                 " again; a response takes a second recording, of the warmer target"};
  }
  // One frame is read when the file is one frame, when --frame picks one, or when only one frame
  // is present; index 0 is the default.
  if (!layout.sequence || o.frame || layout.present == 1) {
    const long long index = o.frame.value_or(0);
    Result<Frame> frame = readSequenceFrame(file, layout, index, o.file);
    if (!frame) return Error{frame.error()};
    if (Result<> done = fromFrame(std::move(*frame), o, index, a); !done)
      return Error{done.error()};
    return a;
  }
  const Result<std::optional<Correction>> correction =
      loadCorrection(o, layout.kind, layout.width, layout.height);
  if (!correction) return Error{correction.error()};
  // corrects points into correction, which lives until this function returns.
  const Correction* corrects = *correction ? &**correction : nullptr;
  if (const auto table = timingTablePathOf(o.file)) {
    const Result<> free = checkOutputsAgainst(o, *table, "the timing table of " + o.file);
    if (!free) return Error{free.error()};
  }
  const Result<SequenceStats> stats = analyzeSequence(file, layout, o.file, corrects);
  if (!stats) return Error{stats.error()};
  // fromRecording must run before addResponse, which reads the uniformity that fromRecording sets.
  fromRecording(*stats, o, corrects != nullptr, a);
  if (!o.hot.empty()) {
    if (Result<> added = addResponse(o, *stats, corrects, a); !added) return Error{added.error()};
  }
  if (!o.html.empty()) {
    // The held frames are read again, one at a time, as the page is written.
    a.pageFrames =
        pageFormat(layout.kind, corrects != nullptr, stats->minimum.sample, stats->maximum.sample,
                   static_cast<std::size_t>(layout.width) * layout.height);
    // The callback outlives correction, so it gets its own copy of the table.
    const auto table =
        corrects != nullptr ? std::make_shared<const Correction>(*corrects) : nullptr;
    // Everything is captured by value, including input, which keeps the file open. k indexes held,
    // so callers must keep it below held.size().
    a.pageFrames.read = [input, layout, table, held = a.held, file = o.file,
                         page = a.pageFrames](std::size_t k) -> Result<std::string> {
      // Uncorrected frames go from the file's bytes to the page's without being turned into
      // numbers. Corrected frames are read as numbers, corrected in place and sent as doubles.
      if (!table) {
        Result<std::string> bytes = readSequenceBytes(input.get(), layout, held[k], file);
        if (!bytes) return Error{bytes.error()};
        return pageBytes(page, layout.kind, std::move(*bytes));
      }
      Result<Frame> frame = readSequenceFrame(input.get(), layout, held[k], file);
      if (!frame) return Error{frame.error()};
      table->apply(frame->samples.data(), frame->samples.data());
      return pageBytes(page, *frame);
    };
  }
  return a;
}

}  // namespace

// Opens FILE, tells a NumPy file from a dump by its first six bytes, and returns the Analysis of
// either.
Result<Analysis> analyzeInput(const Options& o) {
  // Kept open past the analysis for a recording's page, which reads its
  // frames again as it is written.
  const std::shared_ptr<std::FILE> input(std::fopen(o.file.c_str(), "rb"), [](std::FILE* f) {
    if (f != nullptr) std::fclose(f);
  });
  // errno still holds fopen's reason at this point, since nothing else has run in between.
  if (input == nullptr) return Error{"cannot read " + o.file + ": " + std::strerror(errno)};
  const long long size = regularFileSize(input.get());
  char magic[6] = {};
  // With a size below 10, a negative one included, the && stops before fread, so nothing is
  // consumed from the stream.
  const bool npy = size >= 10 && std::fread(magic, 1, 6, input.get()) == 6 &&
                   looksLikeNpy(std::string(magic, 6));
  // The rewind happens only when size is not negative, and it sends the readers back to byte 0
  // after the probe.
  if (size >= 0) std::rewind(input.get());
  if (npy) return fromNpy(input, size, o);

  // A dump is always one frame, so --frame and --hot have nothing to work on.
  if (o.frame) return Error{"--frame picks a frame of a recording; " + o.file + " is one frame"};
  if (!o.hot.empty()) {
    return Error{"--hot needs FILE to be a recording of several frames; " + o.file + " is not one"};
  }
  Result<Frame> frame = loadDump(input.get(), o.file, o.kind, o.width, o.height);
  if (!frame) return Error{frame.error()};
  Analysis a;
  a.report.file = o.file;
  // A dump's single frame is frame 0.
  if (Result<> done = fromFrame(std::move(*frame), o, 0, a); !done) return Error{done.error()};
  return a;
}

}  // namespace thermal_frame
