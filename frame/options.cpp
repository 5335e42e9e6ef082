#include "frame/options.h"

#include <cctype>
#include <cmath>
#include <type_traits>
#include <vector>

#include "cli/option_rows.h"
#include "cli/text.h"
#include "formats/file_kind.h"
#include "formats/raw_dump.h"
#include "frame/render/picture.h"
#include "platform/files.h"

namespace thermal_frame {

namespace {

// Every output a run may write, whether "-" sends it to standard output, and
// the one kind of file it replaces: one it could have written itself.
struct OutputOption {
  std::string_view option;
  std::string Options::*path;
  bool standardOutput;
  FileKind replaces;
};
constexpr OutputOption kOutputOptions[] = {
    {"--png", &Options::png, true, FileKind::png},
    {"--csv", &Options::csv, true, FileKind::pixelTable},
    {"--html", &Options::html, false, FileKind::page},
    {"--defects", &Options::defects, true, FileKind::defectTable},
    {"--nuc-out", &Options::nucOut, false, FileKind::correctionTable},
};

// What a correction table's name ends in: NumPy reads an archive by any
// name, other tools take a .npy for an array.
constexpr std::string_view kTableEnding = ".npz";

bool endsAsTable(const std::string& path) {
  if (path.size() < kTableEnding.size()) return false;
  std::string ending = path.substr(path.size() - kTableEnding.size());
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == kTableEnding;
}

// The name a table given as NAME.npy, or as NAME, would have.
std::string tableNameFor(const std::string& path) {
  const std::string base = path.ends_with(".npy") ? path.substr(0, path.size() - 4) : path;
  return base + std::string(kTableEnding);
}

// That an existing file at an output's name is one the output may replace: of
// its own kind, or empty. Anything else may be all there is of a recording,
// a table or a user's own file. Directories, FIFOs and devices are left to
// the checks after.
Result<> checkReplaces(const OutputOption& out, const std::string& path) {
  const FileKindOf found = fileKindOf(path);
  switch (found.kind) {
    case FileKind::none:
    case FileKind::empty:
    case FileKind::special:
      return {};
    default:
      break;
  }
  if (found.kind == out.replaces) return {};
  const std::string what =
      found.kind == FileKind::other ? "not " + describe(out.replaces) : describe(found);
  return Error{std::string(out.option) + " " + path + " is " + what +
               "; choose another name or remove it"};
}

// Bounds of the options that take a whole number.
constexpr int kLeastZoom = 1, kMostZoom = 32;
constexpr long long kMostHtmlFrames = 100000;

// "a, b or c" (or "and").
std::string listed(const std::vector<std::string>& names, std::string_view last = "or") {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " " + std::string(last) + " " : ", ";
    text += names[i];
  }
  return text;
}

// "inferno, iron or gray", or with `byDefault` marked: "inferno (default), iron or gray".
std::string paletteNames(std::optional<Colormap> byDefault = std::nullopt) {
  std::vector<std::string> names;
  for (const PaletteName& p : kPalettes) {
    names.emplace_back(p.name);
    if (p.map == byDefault) names.back() += " (default)";
  }
  return listed(names);
}

// An output's help, saying so when it may go to standard output; `before`
// stands between the two.
std::string withStandardOutput(std::string_view option, const std::string& help,
                               const std::string& before = " ") {
  for (const OutputOption& out : kOutputOptions) {
    if (out.option == option && out.standardOutput)
      return help + before + "(- for standard output)";
  }
  return help;
}

// A number, or a refusal that names `option`.
Result<double> decimal(const std::string& option, const std::string& text) {
  const auto value = parseDecimal(text);
  if (!value) return Error{option + " takes a number, not '" + text + "'"};
  return *value;
}

Result<long long> whole(const std::string& option, const std::string& text, long long low,
                        long long high) {
  const auto value = parseWhole(text, low, high);
  if (!value) {
    return Error{option + " takes a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high) + ", not '" + text + "'"};
  }
  return *value;
}

// "A:B", two numbers.
Result<std::pair<double, double>> numberPair(const std::string& option, const std::string& form,
                                             const std::string& value) {
  const auto colon = value.find(':', 1);
  if (colon == std::string::npos) return Error{option + " takes " + form + ", not '" + value + "'"};
  const Result<double> a = decimal(option, value.substr(0, colon));
  if (!a) return Error{a.error()};
  const Result<double> b = decimal(option, value.substr(colon + 1));
  if (!b) return Error{b.error()};
  return std::pair{*a, *b};
}

// The checks between options, once every option is read.
Result<> checkTogether(const Options& o) {
  if (o.file.empty()) return Error{"no FILE given (see --help)"};
  if (!o.hot.empty() && !o.targets) return Error{"--hot needs --targets T1:T2"};
  if (o.hot.empty() && o.targets) return Error{"--targets needs --hot HOT.npy"};
  if (o.hot.empty() && !o.nucOut.empty()) return Error{"--nuc-out needs --hot and --targets"};
  if (!o.hot.empty() && o.frame)
    return Error{"--hot takes whole recordings; --frame picks one frame"};
  if (o.nucOut == "-") return Error{"--nuc-out takes a file name, not standard output"};
  if (o.nuc == "-") return Error{"--nuc takes a file name, not standard input"};
  if (o.limits == "-") return Error{"--limits takes a file name, not standard input"};
  // A table made of corrected samples would correct what --nuc left, not
  // the camera's own samples it would be applied to.
  if (!o.nuc.empty() && !o.nucOut.empty()) {
    return Error{"--nuc-out makes a table of the recordings as they are; leave out --nuc"};
  }
  if (o.show == Show::frame && !o.frame) return Error{"--show frame needs --frame K"};
  if (o.frame && (o.show == Show::mean || o.show == Show::noise)) {
    return Error{std::string("--show ") + (o.show == Show::mean ? "mean" : "noise") +
                 " is of the whole recording; --frame picks one frame"};
  }
  return {};
}

}  // namespace

std::vector<Option> optionRows(Options& o) {
  const Options defaults;
  const auto wholeInto = [](auto& field, const char* option, long long low, long long high) {
    return [&field, option, low, high](const std::string& value) -> Result<> {
      const Result<long long> n = whole(option, value, low, high);
      if (!n) return Error{n.error()};
      field = static_cast<std::remove_reference_t<decltype(field)>>(*n);
      return {};
    };
  };
  return {
      kindOption("sample type (default: by file size, " +
                     std::to_string(dumpBytes(SampleKind::temperature)) + " or " +
                     std::to_string(dumpBytes(SampleKind::filteredRaw)) + " bytes)",
                 [&o](SampleKind kind) { o.kind = kind; }),
      {"--width", "N",
       "frame geometry, N x N = " + std::to_string(kFrameSamples) + " (default " +
           std::to_string(defaults.width) + " x " + std::to_string(defaults.height) + ")",
       wholeInto(o.width, "--width", 1, kFrameSamples)},
      {"--height", "N", "", wholeInto(o.height, "--height", 1, kFrameSamples)},
      scaleOption("user value = sample * S + O (S > 0; default " + number(defaults.units.scale) +
                      " and " + number(defaults.units.offset) + ")",
                  o.units.scale),
      {"--offset", "O", "",
       [&o](const std::string& value) -> Result<> {
         const Result<double> offset = decimal("--offset", value);
         if (!offset) return Error{offset.error()};
         o.units.offset = *offset;
         return {};
       }},
      unitOption("name of the user's unit, shown after values", o.units.name),
      {"--png", "OUT.png", withStandardOutput("--png", "false-colour picture with a colour bar"),
       storesText(o.png)},
      {"--colormap", "NAME", paletteNames(defaults.map),
       [&o](const std::string& value) -> Result<> {
         const auto map = colormapNamed(value);
         if (!map) return Error{"--colormap takes " + paletteNames()};
         o.map = *map;
         return {};
       }},
      {"--range", "LO:HI", "colour range in user units (default: the frame's min and max)",
       [&o](const std::string& value) -> Result<> {
         const Result<std::pair<double, double>> range = numberPair("--range", "LO:HI", value);
         if (!range) return Error{range.error()};
         if (!(range->first < range->second)) return Error{"--range needs LO below HI"};
         o.range = *range;
         return {};
       }},
      {"--zoom", "N",
       "enlargement, " + std::to_string(kLeastZoom) + " to " + std::to_string(kMostZoom) +
           " (default " + std::to_string(defaults.zoom) + "), at most " +
           std::to_string(kMaxPictureSide) + " pixels a side",
       wholeInto(o.zoom, "--zoom", kLeastZoom, kMostZoom)},
      {"--csv", "OUT.csv", withStandardOutput("--csv", "samples in user units, one line per row"),
       storesText(o.csv)},
      {"--frame", "K", "one frame of a recording (from 0): the report and outputs are of it",
       [&o](const std::string& value) -> Result<> {
         o.frame = parseWhole(value, 0, 1LL << 50);
         if (!o.frame) return Error{"--frame takes a frame's number from 0, not '" + value + "'"};
         return {};
       }},
      {"--show", "WHAT",
       "what --png and --csv show of a recording: mean (default, each\n"
       "pixel's mean), noise (each pixel's standard deviation over the\n"
       "frames) or frame (the one --frame picks)",
       [&o](const std::string& value) -> Result<> {
         if (value == "mean") {
           o.show = Show::mean;
         } else if (value == "noise") {
           o.show = Show::noise;
         } else if (value == "frame") {
           o.show = Show::frame;
         } else {
           return Error{"--show takes mean, noise or frame, not '" + value + "'"};
         }
         return {};
       }},
      {"--json", "", "the report as one JSON object", setsFlag(o.json)},
      {"--defect-above", "K",
       "a defect stands out by K times the larger of the temporal\n"
       "noise and the pixel-to-pixel spread (default " +
           number(defaults.defectRules.above) + ")",
       storesAboveZero(o.defectRules.above, "--defect-above")},
      {"--noisy-above", "N",
       "a noisy pixel's temporal noise is over N times the median\n(default " +
           number(defaults.defectRules.noisyAbove) + ")",
       storesAboveZero(o.defectRules.noisyAbove, "--noisy-above")},
      {"--defects", "OUT.csv",
       withStandardOutput("--defects", "the bad-pixel map: x,y,why, one row per defective pixel",
                          "\n"),
       storesText(o.defects)},
      {"--hot", "HOT.npy",
       "with FILE a cold recording of a blackbody, the hot one:\n"
       "responsivity, NETD, PRNU, IETD and the pixels out of bounds",
       storesText(o.hot)},
      {"--targets", "T1:T2", "the blackbody's temperatures for FILE and HOT, in degrees",
       [&o](const std::string& value) -> Result<> {
         const Result<std::pair<double, double>> pair = numberPair("--targets", "T1:T2", value);
         if (!pair) return Error{pair.error()};
         // Beyond, the span T2 - T1 may not even be a number, and no
         // blackbody comes near.
         constexpr double kFarthest = 1e6;
         if (!(std::abs(pair->first) <= kFarthest && std::abs(pair->second) <= kFarthest)) {
           return Error{"--targets takes temperatures within +-1e6 degrees, not '" + value + "'"};
         }
         if (!(pair->first < pair->second)) return Error{"--targets needs T1 below T2"};
         o.targets = *pair;
         return {};
       }},
      {"--response-within", "LOW:HIGH",
       "a pixel's responsivity within LOW % to HIGH % of the\n"
       "median, else weak or strong (default " +
           number(defaults.responseRules.lowPercent) + ":" +
           number(defaults.responseRules.highPercent) + ")",
       [&o](const std::string& value) -> Result<> {
         const Result<std::pair<double, double>> pair =
             numberPair("--response-within", "LOW:HIGH", value);
         if (!pair) return Error{pair.error()};
         if (!(0 <= pair->first && pair->first < 100 && 100 < pair->second)) {
           return Error{"--response-within needs 0 <= LOW < 100 < HIGH"};
         }
         o.responseRules = {pair->first, pair->second};
         return {};
       }},
      {"--nuc-out", "TABLE.npz",
       "the correction table: a NumPy archive of each pixel's gain,\n"
       "offset and defect mask, and the kind of sample it corrects",
       storesText(o.nucOut)},
      {"--force", "", "replace an existing --nuc-out table", setsFlag(o.force)},
      {"--nuc", "TABLE.npz",
       "corrects every sample by such a table first (gain, offset,\n"
       "masked pixels replaced by their neighbours' mean)",
       storesText(o.nuc)},
      {"--html", "OUT.html",
       "one self-contained page: read values off the picture, change the\n"
       "palette and range, step through a recording",
       [&o](const std::string& value) -> Result<> {
         if (value == "-") {
           return Error{"--html takes a file name; the page is not written to standard output"};
         }
         o.html = value;
         return {};
       }},
      {"--html-frames", "N",
       "the most frames of a recording the page holds, evenly spaced\n(default " +
           std::to_string(defaults.htmlFrames) + "); a page over " +
           std::to_string(kMostPageBytes / 1'000'000) + " MB is refused,\nwith the frames that fit",
       wholeInto(o.htmlFrames, "--html-frames", 1, kMostHtmlFrames)},
      {"--limits", "LIMITS.json",
       "judges the report's figures: {\"noise.median\": {\"max\": 2},\n"
       "\"timing.fps\": {\"min\": 25, \"max\": 30}, ...}, each key the\n"
       "path of a number in the --json report, in its units; a figure\n"
       "out of bounds, or none for this input, fails. The verdict ends\n"
       "the report and heads the page",
       storesText(o.limits)},
  };
}

std::string usage() {
  Options unused;
  std::vector<Option> listed = optionRows(unused);
  listed.insert(listed.end(), {kHelpOption, kVersionOption, kEndOfOptions});
  return "usage: thermal-frame FILE [options]\n"
         "Reports on a dump saved by thermal-capture (official_tempraw.bin, official_fraw.bin)\n"
         "or a recording made by thermal-record (NAME.npy, its timing in NAME.csv), and renders\n"
         "it as a picture or a table.\n"
         "\n" +
         optionList(listed) +
         "\n"
         "When an output goes to standard output, the report goes to standard error.\n"
         "Exit status: 0 done (within --limits, when given), 1 done but the verdict is FAIL\n"
         "(every output written), 2 bad input or limits, or an output that could not be\n"
         "written (standard output included).\n";
}

Result<Request> parseOptions(int argc, char** argv, Options& o) {
  const std::vector<Option> options = optionRows(o);
  const Result<Request> request = parseCommandLine(argc, argv, options, oneOperand(o.file, "FILE"));
  if (!request || *request != Request::run) return request;
  if (const Result<> together = checkTogether(o); !together) return Error{together.error()};
  return Request::run;
}

std::vector<Output> fileOutputs(const Options& o) {
  std::vector<Output> outputs;
  for (const OutputOption& out : kOutputOptions) {
    const std::string& path = o.*out.path;
    if (!path.empty() && path != "-") outputs.push_back({out.option, path});
  }
  return outputs;
}

bool writesToStandardOutput(const Options& o) {
  for (const OutputOption& out : kOutputOptions) {
    if (out.standardOutput && o.*out.path == "-") return true;
  }
  return false;
}

std::string cannotWrite(const std::string& path, int error) {
  return "cannot write " + path + ": " + std::strerror(error);
}

Result<> checkOutputs(const Options& o) {
  std::vector<std::string> mayGo;
  int toStandardOutput = 0;
  for (const OutputOption& out : kOutputOptions) {
    if (!out.standardOutput) continue;
    mayGo.emplace_back(out.option);
    toStandardOutput += o.*out.path == "-";
  }
  if (toStandardOutput > 1) {
    return Error{o.defects == "-"
                     ? "only one of " + listed(mayGo, "and") + " can go to standard output"
                     : "--png and --csv can't both go to standard output"};
  }
  const std::vector<Output> outputs = fileOutputs(o);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Output& out = outputs[i];
    if (sameFile(out.path.c_str(), o.file.c_str())) {
      return Error{std::string(out.option) + " " + out.path + " is the input file"};
    }
    if (!o.hot.empty() && sameFile(out.path.c_str(), o.hot.c_str())) {
      return Error{std::string(out.option) + " " + out.path + " is the hot recording"};
    }
    if (!o.nuc.empty() && sameFile(out.path.c_str(), o.nuc.c_str())) {
      return Error{std::string(out.option) + " " + out.path + " is the correction table"};
    }
    if (!o.limits.empty() && sameFile(out.path.c_str(), o.limits.c_str())) {
      return Error{std::string(out.option) + " " + out.path + " is the limits file"};
    }
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (sameFile(out.path.c_str(), outputs[j].path.c_str())) {
        return Error{std::string(out.option) + " and " + std::string(outputs[j].option) +
                     " name the same file, " + outputs[j].path};
      }
    }
  }
  if (!o.nucOut.empty() && !endsAsTable(o.nucOut)) {
    return Error{"--nuc-out " + o.nucOut + ": a correction table is a NumPy archive, its name " +
                 "ending in " + std::string(kTableEnding) + "; give " + tableNameFor(o.nucOut)};
  }
  for (const OutputOption& out : kOutputOptions) {
    const std::string& path = o.*out.path;
    if (path.empty() || path == "-") continue;
    if (Result<> replaces = checkReplaces(out, path); !replaces) return replaces;
  }
  // The table a bring-up ends with is never replaced unasked.
  if (!o.nucOut.empty() && !o.force && entryKind(o.nucOut.c_str()) != EntryKind::none) {
    return Error{existsWithoutForce(o.nucOut)};
  }
  // Every output has somewhere to go before any work is done.
  for (const Output& out : outputs) {
    if (isStandardStreamFile(out.path.c_str())) {
      return Error{std::string(out.option) + " " + out.path +
                   " is the file standard output or standard error goes to; - writes to "
                   "standard output"};
    }
    if (const int error = probeRoomBeside(out.path.c_str())) {
      return Error{cannotWrite(out.path, error)};
    }
  }
  return {};
}

Result<> checkOutputsAgainst(const Options& o, const std::string& read, const std::string& what) {
  if (!fileIdentity(read.c_str()).exists) return {};
  for (const Output& out : fileOutputs(o)) {
    if (sameFile(out.path.c_str(), read.c_str())) {
      return Error{std::string(out.option) + " " + out.path + " is " + what};
    }
  }
  return {};
}

}  // namespace thermal_frame
