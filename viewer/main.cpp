// thermal-frame: a saved frame as numbers, a false-colour picture and a table.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/whole_file.h"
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
    "  --png OUT.png         false-colour picture with a colour bar\n"
    "  --colormap NAME       inferno (default), iron or gray\n"
    "  --range LO:HI         colour range in user units (default: the frame's min and max)\n"
    "  --zoom N              enlargement, 1 to 32 (default 4)\n"
    "  --csv OUT.csv         samples in user units, one line per row\n"
    "  --help                this text\n"
    "\n"
    "Exit status: 0 done, 2 bad input or an output that could not be written.\n";

struct Options {
  std::string file;
  bool kindGiven = false;
  FrameKind kind = FrameKind::temperature;
  int width = 160, height = 120;
  Units units;
  std::string png, csv;
  Colormap map = Colormap::inferno;
  bool rangeGiven = false;
  double low = 0, high = 0;
  int zoom = 4;
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "thermal-frame: %s\n", message.c_str());
  std::exit(2);
}

double toDouble(const std::string& option, const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value)) {
    fail(option + " takes a number, not '" + text + "'");
  }
  return value;
}

int toInt(const std::string& option, const std::string& text, int low, int high) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
    fail(option + " takes a whole number from " + std::to_string(low) + " to " +
         std::to_string(high) + ", not '" + text + "'");
  }
  return static_cast<int>(value);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (!arg.starts_with("--")) {
      if (!o.file.empty()) fail("one FILE only; '" + arg + "' is a second");
      o.file = arg;
      continue;
    }
    std::string value;
    if (const auto equals = arg.find('='); equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      fail(arg + " needs a value");
    }
    if (arg == "--kind") {
      if (value != "temp" && value != "fraw")
        fail("--kind takes temp or fraw, not '" + value + "'");
      o.kindGiven = true;
      o.kind = value == "temp" ? FrameKind::temperature : FrameKind::filteredRaw;
    } else if (arg == "--width") {
      o.width = toInt(arg, value, 1, kFrameSamples);
    } else if (arg == "--height") {
      o.height = toInt(arg, value, 1, kFrameSamples);
    } else if (arg == "--scale") {
      o.units.scale = toDouble(arg, value);
      if (o.units.scale <= 0) fail("--scale must be above 0");
    } else if (arg == "--offset") {
      o.units.offset = toDouble(arg, value);
    } else if (arg == "--unit") {
      o.units.name = value;
    } else if (arg == "--png") {
      o.png = value;
    } else if (arg == "--csv") {
      o.csv = value;
    } else if (arg == "--colormap") {
      if (!parseColormap(value, o.map)) fail("--colormap takes inferno, iron or gray");
    } else if (arg == "--range") {
      const auto colon = value.find(':', 1);
      if (colon == std::string::npos) fail("--range takes LO:HI, not '" + value + "'");
      o.low = toDouble(arg, value.substr(0, colon));
      o.high = toDouble(arg, value.substr(colon + 1));
      if (!(o.low < o.high)) fail("--range needs LO below HI");
      o.rangeGiven = true;
    } else if (arg == "--zoom") {
      o.zoom = toInt(arg, value, 1, 32);
    } else {
      fail("unknown option " + arg + " (see --help)");
    }
  }
  if (o.file.empty()) fail("no FILE given (see --help)");
  return o;
}

std::string text(double value, const Units& units) {
  char number[64];
  std::snprintf(number, sizeof number, "%.6g", value);
  return units.name.empty() ? number : std::string(number) + " " + units.name;
}

std::string extreme(const Extreme& e, const Units& units) {
  return text(units.of(e.sample), units) + " at (" + std::to_string(e.x) + ", " +
         std::to_string(e.y) + "), " + std::to_string(e.count) +
         (e.count == 1 ? " sample" : " samples");
}

std::string csvTable(const Frame& frame, const Units& units) {
  std::string table;
  char number[64];
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      std::snprintf(number, sizeof number, "%.10g", units.of(frame.samples[y * frame.width + x]));
      table += number;
      table += x + 1 < frame.width ? ',' : '\n';
    }
  }
  return table;
}

void save(const std::string& path, const std::string& bytes) {
  if (const int error = writeWholeFile(path.c_str(), bytes.data(), 1, bytes.size())) {
    fail("cannot write " + path + ": " + std::strerror(error));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  const FrameLoad load = loadFrame(o.file, o.kindGiven ? &o.kind : nullptr, o.width, o.height);
  if (!load.ok) fail(load.error);
  const Frame& frame = load.frame;
  const FrameStats stats = frameStats(frame);
  const Units& u = o.units;

  std::printf("file     %s\n", o.file.c_str());
  std::printf("kind     %s, %dx%d\n",
              frame.kind == FrameKind::temperature ? "temperature (signed 32-bit)"
                                                   : "filtered raw (unsigned 16-bit)",
              frame.width, frame.height);
  std::printf("minimum  %s\n", extreme(stats.minimum, u).c_str());
  std::printf("maximum  %s\n", extreme(stats.maximum, u).c_str());
  std::printf("mean     %s\n", text(stats.mean * u.scale + u.offset, u).c_str());
  std::printf("std dev  %s\n", text(stats.stddev * u.scale, u).c_str());

  if (!o.png.empty()) {
    const double low = o.rangeGiven ? o.low : u.of(stats.minimum.sample);
    const double high = o.rangeGiven ? o.high : u.of(stats.maximum.sample);
    const Rendering rendering{o.map, low, high, o.zoom, text(low, u), text(high, u)};
    save(o.png, encodePng(renderPicture(frame, u, rendering)));
  }
  if (!o.csv.empty()) save(o.csv, csvTable(frame, u));
  return 0;
}
