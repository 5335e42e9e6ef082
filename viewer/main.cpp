// thermal-frame: a saved frame as numbers, a false-colour picture and a table.

#include <algorithm>
#include <cerrno>
#include <cmath>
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
#include "viewer/colormap.h"
#include "viewer/frame.h"
#include "viewer/html_page.h"
#include "viewer/npy.h"
#include "viewer/picture.h"
#include "viewer/report.h"
#include "viewer/sequence.h"
#include "viewer/suspects.h"
#include "viewer/timing.h"

namespace {

// Printed to standard output by --help and by a bare -h, both of which then exit with status 0.
constexpr const char* kUsage =
    "usage: thermal-frame FILE [options]\n"
    "Reports on a dump saved by thermal-capture (official_tempraw.bin, official_fraw.bin)\n"
    "or a recording made by thermal-record (NAME.npy, its timing in NAME.csv), and renders\n"
    "it as a picture or a table.\n"
    "\n"
    "  --kind temp|fraw      sample type (default: by file size, 76800 or 38400 bytes)\n"
    "  --width N --height N  frame geometry, N x N = 19200 (default 160 x 120)\n"
    "  --scale S --offset O  user value = sample * S + O (S > 0; default 1 and 0)\n"
    "  --unit TEXT           name of the user's unit, shown after values\n"
    "  --png OUT.png         false-colour picture with a colour bar (- for standard output)\n"
    "  --colormap NAME       inferno (default), iron or gray\n"
    "  --range LO:HI         colour range in user units (default: the frame's min and max)\n"
    "  --zoom N              enlargement, 1 to 32 (default 4), at most 16384 pixels a side\n"
    "  --csv OUT.csv         samples in user units, one line per row (- for standard output)\n"
    "  --frame K             one frame of a recording (from 0): the report and outputs are of it\n"
    "  --show WHAT           what --png and --csv show of a recording: mean (default, each\n"
    "                        pixel's mean), noise (each pixel's standard deviation over the\n"
    "                        frames) or frame (the one --frame picks)\n"
    "  --json                the report as one JSON object\n"
    "  --html OUT.html       one self-contained page: read values off the picture, change the\n"
    "                        palette and range, step through a recording\n"
    "  --html-frames N       the most frames of a recording the page holds, evenly spaced\n"
    "                        (default 300)\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "  --                    ends the options\n"
    "\n"
    "When an output goes to standard output, the report goes to standard error.\n"
    "Exit status: 0 done, 2 bad input or an output that could not be written\n"
    "(standard output included).\n";

// Settings after parse. Each default is what an absent option means, and the Given flags tell an
// explicit --kind or --range apart from the default.
struct Options {
  std::string file;
  bool kindGiven = false;
  FrameKind kind = FrameKind::temperature;
  int width = kFrameWidth, height = kFrameHeight;
  Units units;
  std::string png, csv, html;
  long long htmlFrames = 300;
  Colormap map = Colormap::inferno;
  bool rangeGiven = false;
  // Read only when rangeGiven is set; parse has already made sure low is below high.
  double low = 0, high = 0;
  int zoom = 4;
  long long frame = -1;  // -1: the whole recording
  std::string show;      // "", "mean", "noise" or "frame"
  bool json = false;
};

// Messages quote the user's names and values: printed escaped.
[[noreturn]] void fail(const std::string& message) {
  // Every failure exits with status 2, as the usage text promises; exit also flushes the open
  // streams first.
  std::fprintf(stderr, "thermal-frame: %s\n", printable(message).c_str());
  std::exit(2);
}

double toDouble(const std::string& option, const std::string& text) {
  double value = 0;
  // On a bad number the run ends here, so callers only ever get a parsed value.
  if (!parseDecimal(text, value)) fail(option + " takes a number, not '" + text + "'");
  return value;
}

int toInt(const std::string& option, const std::string& text, int low, int high) {
  long long value = 0;
  // The bounds are inclusive. The value is parsed as long long and fits in int because high is an
  // int.
  if (!parseWhole(text, low, high, value)) {
    fail(option + " takes a whole number from " + std::to_string(low) + " to " +
         std::to_string(high) + ", not '" + text + "'");
  }
  return static_cast<int>(value);
}

// Each option paired with whether it takes a value. The parse loop relies on this list to know
// which options can reach it.
constexpr OptionRule kOptions[] = {
    {"--kind", true},        {"--width", true},    {"--height", true}, {"--scale", true},
    {"--offset", true},      {"--unit", true},     {"--png", true},    {"--csv", true},
    {"--colormap", true},    {"--range", true},    {"--zoom", true},   {"--help", false},
    {"--frame", true},       {"--show", true},     {"--json", false},  {"--html", true},
    {"--html-frames", true}, {"--version", false},
};

Options parse(int argc, char** argv) {
  std::vector<Argument> arguments;
  std::string error;
  if (!splitArguments(argc, argv, kOptions, arguments, error)) fail(error);
  Options o;
  for (const Argument& a : arguments) {
    const std::string& option = a.name;
    const std::string& value = a.value;
    if (!a.isOption) {
      // A bare -h arrives as a plain argument, not an option, so it is caught before it could be
      // taken as FILE.
      if (value == "-h") {
        std::fputs(kUsage, stdout);
        std::exit(0);
      }
      // A second plain argument is refused rather than silently replacing the first.
      if (!o.file.empty()) fail("one FILE only; '" + value + "' is a second");
      o.file = value;
    } else if (option == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (option == "--version") {
      std::printf("thermal-frame %s\n", THERMAL_VERSION);
      std::exit(0);
    } else if (option == "--json") {
      o.json = true;
    } else if (option == "--frame") {
      long long index = 0;
      // Accepts 0 to 2^50. -1 stays the mark for no --frame, since it can never be parsed here.
      if (!parseWhole(value, 0, 1LL << 50, index)) {
        fail("--frame takes a frame's number from 0, not '" + value + "'");
      }
      o.frame = index;
    } else if (option == "--show") {
      if (value != "mean" && value != "noise" && value != "frame") {
        fail("--show takes mean, noise or frame, not '" + value + "'");
      }
      o.show = value;
    } else if (option == "--kind") {
      if (value != "temp" && value != "fraw")
        fail("--kind takes temp or fraw, not '" + value + "'");
      o.kindGiven = true;
      o.kind = value == "temp" ? FrameKind::temperature : FrameKind::filteredRaw;
    } else if (option == "--width") {
      // Width and height each run from 1 to kFrameSamples; whether their product fits the file is
      // for the loaders to decide.
      o.width = toInt(option, value, 1, kFrameSamples);
    } else if (option == "--height") {
      o.height = toInt(option, value, 1, kFrameSamples);
    } else if (option == "--scale") {
      o.units.scale = toDouble(option, value);
      // A scale above 0 keeps samples in order, which main relies on when it checks only the two
      // extremes.
      if (o.units.scale <= 0) fail("--scale must be above 0");
    } else if (option == "--offset") {
      o.units.offset = toDouble(option, value);
    } else if (option == "--unit") {
      o.units.name = value;
    } else if (option == "--png") {
      o.png = value;
    } else if (option == "--csv") {
      o.csv = value;
    } else if (option == "--html") {
      if (value == "-")
        fail("--html takes a file name; the page is not written to standard output");
      o.html = value;
    } else if (option == "--html-frames") {
      long long most = 0;
      if (!parseWhole(value, 1, 100000, most)) {
        fail("--html-frames takes a whole number from 1 to 100000, not '" + value + "'");
      }
      o.htmlFrames = most;
    } else if (option == "--colormap") {
      if (!parseColormap(value, o.map)) fail("--colormap takes inferno, iron or gray");
    } else if (option == "--range") {
      // The search starts at index 1, so a minus sign in first place is never split off. '-5:10'
      // gives -5 and 10, while ':10' fails.
      const auto colon = value.find(':', 1);
      if (colon == std::string::npos) fail("--range takes LO:HI, not '" + value + "'");
      o.low = toDouble(option, value.substr(0, colon));
      o.high = toDouble(option, value.substr(colon + 1));
      if (!(o.low < o.high)) fail("--range needs LO below HI");
      o.rangeGiven = true;
    } else {
      // --zoom is the only option in kOptions not matched above, so it is the one that lands here,
      // from 1 to 32.
      o.zoom = toInt(option, value, 1, 32);
    }
  }
  // These cross-checks come after every option has been read, so the order of options on the
  // command line does not matter.
  if (o.file.empty()) fail("no FILE given (see --help)");
  if (o.show == "frame" && o.frame < 0) fail("--show frame needs --frame K");
  if (o.frame >= 0 && (o.show == "mean" || o.show == "noise")) {
    fail("--show " + o.show + " is of the whole recording; --frame picks one frame");
  }
  return o;
}

// The outputs a run writes.
struct Output {
  const char* option;
  // path refers into the Options the Output was made from, so an Output must not outlive them.
  const std::string& path;
};
std::vector<Output> outputsOf(const Options& o) {
  std::vector<Output> outputs;
  for (const Output& out :
       {Output{"--png", o.png}, Output{"--csv", o.csv}, Output{"--html", o.html}}) {
    // Unset outputs and standard output are not files to compare, so both are left out.
    if (!out.path.empty() && out.path != "-") outputs.push_back(out);
  }
  return outputs;
}

// A file the run reads besides its input, when it exists, is no output either.
void checkOutputsAgainst(const Options& o, const std::string& read, const std::string& what) {
  // Only a file that exists is compared, since a file that is not there can't be overwritten by
  // being read.
  if (!fileIdentity(read.c_str()).exists) return;
  for (const Output& out : outputsOf(o)) {
    if (sameFile(out.path.c_str(), read.c_str())) {
      fail(std::string(out.option) + " " + out.path + " is " + what);
    }
  }
}

// Outputs must not overwrite the input or each other, whatever their spelling;
// checked before anything is written.
void checkOutputs(const Options& o) {
  // '-' is left out of the file checks below, so two outputs both going to standard output have to
  // be caught here.
  if (o.png == "-" && o.csv == "-") fail("--png and --csv can't both go to standard output");
  const std::vector<Output> outputs = outputsOf(o);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Output& out = outputs[i];
    if (sameFile(out.path.c_str(), o.file.c_str())) {
      fail(std::string(out.option) + " " + out.path + " is the input file");
    }
    // j starts past i, so each pair of outputs is compared once.
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (sameFile(out.path.c_str(), outputs[j].path.c_str())) {
        fail(std::string(out.option) + " and " + outputs[j].option + " name the same file, " +
             outputs[j].path);
      }
    }
  }
}

std::string text(double value, const Units& units) {
  // Without --unit a value is the bare number; with it, the name follows after a space.
  return units.name.empty() ? number(value) : number(value) + " " + units.name;
}

std::string csvTable(const Plane& plane) {
  std::string table;
  for (int y = 0; y < plane.height; ++y) {
    for (int x = 0; x < plane.width; ++x) {
      // Rows are stored one after another: pixel (x, y) is values[y * width + x]. A row of width 3
      // comes out as 'a,b,c' followed by a newline.
      table += number(plane.values[y * plane.width + x]);
      table += x + 1 < plane.width ? ',' : '\n';
    }
  }
  return table;
}

void save(const std::string& path, const std::string& bytes) {
  // Both writers return 0 on success, or else an error code that strerror can put into words.
  const int error = path == "-" ? writeStandardOutput(bytes.data(), bytes.size())
                                : writeWholeFile(path.c_str(), bytes.data(), bytes.size());
  // A reader that has seen enough (`| head`) is not a failure: the rest is
  // simply not wanted.
  if (error != 0 && !(path == "-" && error == EPIPE)) {
    fail("cannot write " + (path == "-" ? "standard output" : path) + ": " + std::strerror(error));
  }
}

// The input as one frame (a dump, a 2-D NumPy array, or --frame K of a
// recording) or as a whole recording read in one pass.
struct Input {
  Report report;
  Plane plane;  // what --png and --csv show, in the user's units
  // What --html needs beyond the report: the frames it holds, raw.
  std::vector<std::string> pageFrames;
  // The frame numbers, within the file, of the frames the page holds.
  std::vector<long long> held;
  // Times of the held frames, filled only when a page is written and the timing table reads.
  std::vector<double> heldMs;
  std::vector<double> mean, noise;
};

std::string timingPathOf(const std::string& path) {
  // 'run.npy' gives 'run.csv'. Any other name just gains '.csv', so 'run.bin' gives 'run.bin.csv'.
  return (path.ends_with(".npy") ? path.substr(0, path.size() - 4) : path) + ".csv";
}

void fromFrame(const Frame& frame, const Options& o, Input& in) {
  const FrameStats stats = frameStats(frame);
  Report& r = in.report;
  r.kind = frame.kind;
  r.width = frame.width;
  r.height = frame.height;
  r.minimum = stats.minimum;
  r.maximum = stats.maximum;
  r.mean = stats.mean;
  r.stddev = stats.stddev;
  std::vector<double> samples(frame.samples.begin(), frame.samples.end());
  // A single frame has no history, so findSuspects gets no unchanged pixels and a noise of 0.
  r.suspects = findSuspects(samples, {}, frame.width, frame.height, 0);
  // This check follows the statistics but comes before any output is written.
  if (o.show == "noise") fail("--show noise needs a recording of several frames, not one frame");
  in.plane = planeOf(frame, o.units);
  if (!o.html.empty()) {
    in.pageFrames = {bytesOf(frame)};
    // The held frame's number is the one --frame gave, or 0 without it.
    in.held = {o.frame >= 0 ? o.frame : 0};
  }
}

void fromRecording(const SequenceStats& stats, const Options& o, Input& in) {
  Report& r = in.report;
  r.recording = true;
  r.frames = stats.frames;
  r.minimum = stats.minimum;
  r.maximum = stats.maximum;
  r.mean = stats.mean;
  r.stddev = stats.stddev;
  r.noiseMedian = median(stats.pixelNoise);
  double sum = 0;
  for (const double n : stats.pixelNoise) sum += n;
  // pixelNoise holds one entry per pixel, so the divisor is the frame's pixel count.
  r.noiseMean = sum / static_cast<double>(stats.pixelNoise.size());
  r.drift = Drift{stats.firstFrameMean, stats.lastFrameMean,
                  stats.highestFrameMean - stats.lowestFrameMean};
  // Suspects are judged on the per-pixel mean, against the median noise set just above.
  r.suspects = findSuspects(stats.pixelMean, stats.unchanged, r.width, r.height, *r.noiseMedian);
  if (!o.html.empty()) in.held = heldFrames(stats.frames, o.htmlFrames);
  // Timing is looked for only with two or more frames. With --html, readTiming also fills in the
  // held frames' times.
  if (stats.frames >= 2) {
    const std::string csv = timingPathOf(o.file);
    Timing timing;
    std::string why;
    if (fileIdentity(csv.c_str()).exists) {
      if (readTiming(csv, stats.frames, timing, why, o.html.empty() ? nullptr : &in.held,
                     &in.heldMs)) {
        r.timing = timing;
      } else {
        // An unreadable table is reported on standard error, and the run goes on without timing.
        std::fprintf(stderr, "thermal-frame: timing left out: %s: %s\n", printable(csv).c_str(),
                     why.c_str());
      }
    }
  }
  const bool noise = o.show == "noise";
  in.plane = Plane{r.width, r.height, std::vector<double>(stats.pixelMean.size())};
  for (std::size_t i = 0; i < in.plane.values.size(); ++i) {
    // A standard deviation is only scaled, with no offset. A mean is scaled and added to
    // units.of(0), the value of sample 0.
    in.plane.values[i] = noise ? stats.pixelNoise[i] * o.units.scale
                               : o.units.of(0) + stats.pixelMean[i] * o.units.scale;
  }
}

Input readInput(const Options& o) {
  Input in;
  in.report.file = o.file;
  // Opened once: a pipe can't be opened again to be read from its start.
  std::FILE* file = std::fopen(o.file.c_str(), "rb");
  if (file == nullptr) fail("cannot read " + o.file + ": " + std::strerror(errno));
  const long long size = regularFileSize(file);
  char magic[6] = {};
  const bool npy =
      size >= 10 && std::fread(magic, 1, 6, file) == 6 && looksLikeNpy(std::string(magic, 6));
  if (size >= 0) std::rewind(file);
  if (!npy) {
    // A dump is always one frame.
    if (o.frame >= 0) fail("--frame picks a frame of a recording; " + o.file + " is one frame");
    const FrameLoad load =
        loadFrame(file, o.file, o.kindGiven ? &o.kind : nullptr, o.width, o.height);
    // The file is closed before the load's result is checked, so fail never exits with it open.
    std::fclose(file);
    if (!load.ok) fail(load.error);
    fromFrame(load.frame, o, in);
    return in;
  }

  NpyLayout layout;
  std::string error;
  const bool read = readNpyHeader(file, size, o.file, layout, error);
  // Only the first failing check sets error, and every one of them needs a header that was read.
  if (read && o.kindGiven && o.kind != layout.kind) {
    error = o.file + " holds " + (layout.kind == FrameKind::temperature ? "temp" : "fraw") +
            " samples, not --kind " + (o.kind == FrameKind::temperature ? "temp" : "fraw");
  } else if (read && layout.present == 0) {
    error = o.file + " holds no frame";
  } else if (read && o.frame >= layout.present) {
    error = "--frame " + std::to_string(o.frame) + " is past the last frame of " + o.file + " (" +
            std::to_string(layout.present) + " frames, from 0)";
  } else if (read && !layout.sequence && o.frame >= 0) {
    error = "--frame picks a frame of a recording; " + o.file + " is one frame";
  }
  if (!read || !error.empty()) {
    std::fclose(file);
    fail(error);
  }
  if (layout.present < layout.claimed) {
    std::fprintf(stderr, "thermal-frame: %s holds %lld of the %lld frames its header claims\n",
                 printable(o.file).c_str(), layout.present, layout.claimed);
  }
  // A recording of one frame is a single frame: it has no noise, no drift and
  // no timing.
  const bool single = !layout.sequence || o.frame >= 0 || layout.present == 1;
  // Only a whole recording reads a timing table, so only then can an output clash with one.
  if (!single) checkOutputsAgainst(o, timingPathOf(o.file), "the timing table of " + o.file);
  in.report.kind = layout.kind;
  in.report.width = layout.width;
  in.report.height = layout.height;
  bool ok = true;
  if (single) {
    Frame frame;
    // A single frame is --frame's, or frame 0 when the file holds one frame or only one is
    // present.
    ok = readSequenceFrame(file, layout, o.frame >= 0 ? o.frame : 0, o.file, frame, error);
    if (ok) fromFrame(frame, o, in);
  } else {
    SequenceStats stats;
    ok = analyzeSequence(file, layout, o.file, stats, error);
    if (ok) fromRecording(stats, o, in);
    if (ok && !o.html.empty()) {
      in.mean = stats.pixelMean;
      in.noise = stats.pixelNoise;
      // One slot per held frame, filled in order. The loop stops at the first failed read, and
      // that error ends the run.
      in.pageFrames.resize(in.held.size());
      for (std::size_t k = 0; ok && k < in.held.size(); ++k) {
        ok = readSequenceBytes(file, layout, in.held[k], o.file, in.pageFrames[k], error);
      }
    }
  }
  // Both branches reach this close, so the file is shut before fail can exit.
  std::fclose(file);
  if (!ok) fail(error);
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  ignoreWriteSignals();
  const Options o = parse(argc, argv);
  // Output clashes are checked before the input is opened, so a bad command line neither reads nor
  // writes anything.
  checkOutputs(o);
  const Input in = readInput(o);
  const Report& r = in.report;
  const Units& u = o.units;
  // The scale is above 0, so the extremes bound every sample's value.
  if (!std::isfinite(u.of(r.minimum.sample)) || !std::isfinite(u.of(r.maximum.sample))) {
    fail("--scale and --offset take samples of this frame beyond the numbers a value can hold");
  }
  if (!o.png.empty() &&
      (r.width * o.zoom > kMaxPictureSide || r.height * o.zoom > kMaxPictureSide)) {
    fail("a picture of " + std::to_string(r.width * o.zoom) + "x" +
         std::to_string(r.height * o.zoom) + " pixels is over " + std::to_string(kMaxPictureSide) +
         " a side; lower --zoom");
  }

  // Standard output carrying a picture or a table has no room for the report.
  std::FILE* report = o.png == "-" || o.csv == "-" ? stderr : stdout;
  // The report is built once; the page below reuses it unless it is JSON.
  const std::string said = o.json ? jsonReport(r, u) : textReport(r, u);
  std::fputs(said.c_str(), report);

  if (!o.png.empty()) {
    const auto [lowest, highest] =
        std::minmax_element(in.plane.values.begin(), in.plane.values.end());
    const double low = o.rangeGiven ? o.low : *lowest;
    const double high = o.rangeGiven ? o.high : *highest;
    const Rendering rendering{o.map, low, high, o.zoom, text(low, u), text(high, u)};
    std::string png;
    if (!encodePng(renderPicture(in.plane, rendering), png)) fail("cannot encode the picture");
    save(o.png, png);
  }
  if (!o.csv.empty()) save(o.csv, csvTable(in.plane));
  if (!o.html.empty()) {
    const PageContent page{r,
                           o.json ? textReport(r, u) : said,
                           u,
                           o.map,
                           o.zoom,
                           o.rangeGiven,
                           o.low,
                           o.high,
                           in.pageFrames,
                           in.held,
                           in.heldMs,
                           in.mean,
                           in.noise};
    save(o.html, htmlPage(page));
  }
  std::string unwritten;
  // Checked last, after every write, so a failed write to standard output still ends the run with
  // status 2.
  if (!standardOutputWritten(unwritten)) fail("cannot write standard output: " + unwritten);
  return 0;
}
