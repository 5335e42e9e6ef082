// thermal-frame: a saved frame as numbers, a false-colour picture and a table.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/text.h"
#include "platform/files.h"
#include "platform/system.h"
#include "viewer/colormap.h"
#include "viewer/frame.h"
#include "viewer/picture.h"

namespace {

constexpr const char* kUsage =
    "usage: thermal-frame FILE [options]\n"
    "Reports on a dump saved by thermal-capture (official_tempraw.bin, official_fraw.bin)\n"
    "and renders it as a picture or a table.\n"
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
    "  --help                this text\n"
    "  --                    ends the options\n"
    "\n"
    "When an output goes to standard output, the report goes to standard error.\n"
    "Exit status: 0 done, 2 bad input or an output that could not be written.\n";

struct Options {
  std::string file;
  bool kindGiven = false;
  FrameKind kind = FrameKind::temperature;
  int width = kFrameWidth, height = kFrameHeight;
  Units units;
  std::string png, csv;
  Colormap map = Colormap::inferno;
  bool rangeGiven = false;
  double low = 0, high = 0;
  int zoom = 4;
};

// Messages quote the user's names and values: printed escaped.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "thermal-frame: %s\n", printable(message).c_str());
  std::exit(2);
}

double toDouble(const std::string& option, const std::string& text) {
  double value = 0;
  if (!parseDecimal(text, value)) fail(option + " takes a number, not '" + text + "'");
  return value;
}

int toInt(const std::string& option, const std::string& text, int low, int high) {
  long long value = 0;
  if (!parseWhole(text, low, high, value)) {
    fail(option + " takes a whole number from " + std::to_string(low) + " to " +
         std::to_string(high) + ", not '" + text + "'");
  }
  return static_cast<int>(value);
}

constexpr OptionSpec kOptions[] = {
    {"--kind", true},     {"--width", true}, {"--height", true}, {"--scale", true},
    {"--offset", true},   {"--unit", true},  {"--png", true},    {"--csv", true},
    {"--colormap", true}, {"--range", true}, {"--zoom", true},   {"--help", false},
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
      if (value == "-h") {
        std::fputs(kUsage, stdout);
        std::exit(0);
      }
      if (!o.file.empty()) fail("one FILE only; '" + value + "' is a second");
      o.file = value;
    } else if (option == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (option == "--kind") {
      if (value != "temp" && value != "fraw")
        fail("--kind takes temp or fraw, not '" + value + "'");
      o.kindGiven = true;
      o.kind = value == "temp" ? FrameKind::temperature : FrameKind::filteredRaw;
    } else if (option == "--width") {
      o.width = toInt(option, value, 1, kFrameSamples);
    } else if (option == "--height") {
      o.height = toInt(option, value, 1, kFrameSamples);
    } else if (option == "--scale") {
      o.units.scale = toDouble(option, value);
      if (o.units.scale <= 0) fail("--scale must be above 0");
    } else if (option == "--offset") {
      o.units.offset = toDouble(option, value);
    } else if (option == "--unit") {
      o.units.name = value;
    } else if (option == "--png") {
      o.png = value;
    } else if (option == "--csv") {
      o.csv = value;
    } else if (option == "--colormap") {
      if (!parseColormap(value, o.map)) fail("--colormap takes inferno, iron or gray");
    } else if (option == "--range") {
      const auto colon = value.find(':', 1);
      if (colon == std::string::npos) fail("--range takes LO:HI, not '" + value + "'");
      o.low = toDouble(option, value.substr(0, colon));
      o.high = toDouble(option, value.substr(colon + 1));
      if (!(o.low < o.high)) fail("--range needs LO below HI");
      o.rangeGiven = true;
    } else {
      o.zoom = toInt(option, value, 1, 32);
    }
  }
  if (o.file.empty()) fail("no FILE given (see --help)");
  return o;
}

// Outputs must not overwrite the input or each other, whatever their spelling;
// checked before anything is written.
void checkOutputs(const Options& o) {
  if (o.png == "-" && o.csv == "-") fail("--png and --csv can't both go to standard output");
  const struct {
    const char* option;
    const std::string& path;
  } outputs[] = {{"--png", o.png}, {"--csv", o.csv}};
  for (const auto& out : outputs) {
    if (out.path.empty() || out.path == "-") continue;
    if (sameFile(out.path.c_str(), o.file.c_str())) {
      fail(std::string(out.option) + " " + out.path + " is the input file");
    }
  }
  if (!o.png.empty() && !o.csv.empty() && o.png != "-" && o.csv != "-" &&
      sameFile(o.png.c_str(), o.csv.c_str())) {
    fail("--png and --csv name the same file, " + o.csv);
  }
}

std::string text(double value, const Units& units) {
  return units.name.empty() ? number(value) : number(value) + " " + units.name;
}

std::string extreme(const Extreme& e, const Units& units) {
  return text(units.of(e.sample), units) + " at (" + std::to_string(e.x) + ", " +
         std::to_string(e.y) + "), " + std::to_string(e.count) +
         (e.count == 1 ? " sample" : " samples");
}

std::string csvTable(const Frame& frame, const Units& units) {
  std::string table;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      table += number(units.of(frame.samples[y * frame.width + x]));
      table += x + 1 < frame.width ? ',' : '\n';
    }
  }
  return table;
}

void save(const std::string& path, const std::string& bytes) {
  const int error = path == "-" ? writeStandardOutput(bytes.data(), bytes.size())
                                : writeWholeFile(path.c_str(), bytes.data(), bytes.size());
  // A reader that has seen enough (`| head`) is not a failure: the rest is
  // simply not wanted.
  if (error != 0 && !(path == "-" && error == EPIPE)) {
    fail("cannot write " + (path == "-" ? "standard output" : path) + ": " + std::strerror(error));
  }
}

}  // namespace

int main(int argc, char** argv) {
  ignoreBrokenPipe();
  const Options o = parse(argc, argv);
  checkOutputs(o);
  const FrameLoad load = loadFrame(o.file, o.kindGiven ? &o.kind : nullptr, o.width, o.height);
  if (!load.ok) fail(load.error);
  const Frame& frame = load.frame;
  const FrameStats stats = frameStats(frame);
  const Units& u = o.units;
  // The scale is above 0, so the extremes bound every sample's value.
  if (!std::isfinite(u.of(stats.minimum.sample)) || !std::isfinite(u.of(stats.maximum.sample))) {
    fail("--scale and --offset take samples of this frame beyond the numbers a value can hold");
  }
  if (!o.png.empty() &&
      (frame.width * o.zoom > kMaxPictureSide || frame.height * o.zoom > kMaxPictureSide)) {
    fail("a picture of " + std::to_string(frame.width * o.zoom) + "x" +
         std::to_string(frame.height * o.zoom) + " pixels is over " +
         std::to_string(kMaxPictureSide) + " a side; lower --zoom");
  }

  // Standard output carrying a picture or a table has no room for the report.
  std::FILE* report = o.png == "-" || o.csv == "-" ? stderr : stdout;
  std::fprintf(report, "file     %s\n", printable(o.file).c_str());
  std::fprintf(report, "kind     %s, %dx%d\n",
               frame.kind == FrameKind::temperature ? "temperature (signed 32-bit)"
                                                    : "filtered raw (unsigned 16-bit)",
               frame.width, frame.height);
  std::fprintf(report, "minimum  %s\n", extreme(stats.minimum, u).c_str());
  std::fprintf(report, "maximum  %s\n", extreme(stats.maximum, u).c_str());
  std::fprintf(report, "mean     %s\n", text(stats.mean * u.scale + u.offset, u).c_str());
  std::fprintf(report, "std dev  %s\n", text(stats.stddev * u.scale, u).c_str());

  if (!o.png.empty()) {
    const double low = o.rangeGiven ? o.low : u.of(stats.minimum.sample);
    const double high = o.rangeGiven ? o.high : u.of(stats.maximum.sample);
    const Rendering rendering{o.map, low, high, o.zoom, text(low, u), text(high, u)};
    std::string png;
    if (!encodePng(renderPicture(frame, u, rendering), png)) fail("cannot encode the picture");
    save(o.png, png);
  }
  if (!o.csv.empty()) save(o.csv, csvTable(frame, u));
  return 0;
}
