/*
 * Defines thermal-frame's command line and the checks on it before any work. optionRows builds one
 * row per option, and each row's action parses a value and stores it into the Options it was built
 * on. parseOptions wraps every action to note which options were given, then runs checkTogether on
 * the whole set. checkOutputs, run before any file is read, makes sure each output has its own
 * writable place and would replace only a file of its own kind. kOutputOptions is the one table
 * that withStandardOutput, fileOutputs, writesToStandardOutput and checkOutputs all read.
 */
#include "frame/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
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
// the one kind of file it replaces: one it could have written itself, of a
// FILE and of --history (none: not one of --history's outputs).
struct OutputOption {
  // The option as typed, used in messages and matched against the names of help rows.
  std::string_view option;
  // A pointer to member: o.*path reads this output's name in any Options, so one table serves
  // every output.
  std::string Options::*path;
  bool standardOutput;
  // replaces is checked on a FILE run and replacesInHistory with --history; checkOutputs picks one
  // by whether o.history is empty.
  FileKind replaces, replacesInHistory;
};
// This order is the order in which outputs are checked and listed, and so the order in which they
// are named in messages.
constexpr OutputOption kOutputOptions[] = {
    {"--png", &Options::png, true, FileKind::png, FileKind::none},
    {"--csv", &Options::csv, true, FileKind::pixelTable, FileKind::historyTable},
    {"--html", &Options::html, false, FileKind::page, FileKind::page},
    {"--defects", &Options::defects, true, FileKind::defectTable, FileKind::none},
    {"--nuc-out", &Options::nucOut, false, FileKind::correctionTable, FileKind::none},
};

// What a correction table's name ends in: NumPy reads an archive by any
// name, other tools take a .npy for an array.
constexpr std::string_view kTableEnding = ".npz";

// The ending is compared without regard to case, so "OUT.NPZ" passes. A name shorter than ".npz"
// never does.
bool endsAsTable(const std::string& path) {
  if (path.size() < kTableEnding.size()) return false;
  std::string ending = path.substr(path.size() - kTableEnding.size());
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == kTableEnding;
}

// The name a table given as NAME.npy, or as NAME, would have.
std::string tableNameFor(const std::string& path) {
  // "gains.npy" becomes "gains.npz" and "gains" becomes "gains.npz". The ".npy" test is
  // case-sensitive, so "G.NPY" becomes "G.NPY.npz".
  const std::string base = path.ends_with(".npy") ? path.substr(0, path.size() - 4) : path;
  return base + std::string(kTableEnding);
}

// That an existing file at an output's name is one the output may replace: of
// its own kind, or empty. Anything else may be all there is of a recording,
// a table or a user's own file. Directories, FIFOs and devices are left to
// the checks after.
Result<> checkReplaces(std::string_view option, FileKind replaces, const std::string& path) {
  // No file, an empty file or a special entry passes here. Only a recognised or unrecognised
  // regular file goes on to the kind check.
  const FileKindOf found = fileKindOf(path);
  switch (found.kind) {
    case FileKind::none:
    case FileKind::empty:
    case FileKind::special:
      return {};
    default:
      break;
  }
  if (found.kind == replaces) return {};
  // An unrecognised file is refused by naming the kind it is not; a recognised one by naming what
  // it is.
  const std::string what =
      found.kind == FileKind::other ? "not " + describe(replaces) : describe(found);
  return Error{std::string(option) + " " + path + " is " + what +
               "; choose another name or remove it"};
}

// Bounds of the options that take a whole number.
constexpr int kLeastZoom = 1, kMostZoom = 32;
// Upper bound of --html-frames.
constexpr long long kMostHtmlFrames = 100000;

// "a, b or c" (or "and").
std::string listed(const std::vector<std::string>& names, std::string_view last = "or") {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Commas go between names and `last` before the final one. {"a","b","c"} gives "a, b or c",
    // two names give "a or b", one name stands alone and none gives "".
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
    // Comparing with an empty optional matches no palette, so nothing is marked when no default is
    // given.
    if (p.map == byDefault) names.back() += " (default)";
  }
  return listed(names);
}

// An output's help, saying so when it may go to standard output; `before`
// stands between the two.
std::string withStandardOutput(std::string_view option, const std::string& help,
                               const std::string& before = " ") {
  for (const OutputOption& out : kOutputOptions) {
    // Only outputs marked for standard output in kOutputOptions get the note. An option not in the
    // table gets its help unchanged.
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
  // The refusal quotes the bounds, so the user sees the range the option takes.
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
  // The search starts at index 1, so a colon at the very start is never the separator. ":5" is
  // refused with the form, while "-5:3" splits at index 2 into -5 and 3.
  const auto colon = value.find(':', 1);
  if (colon == std::string::npos) return Error{option + " takes " + form + ", not '" + value + "'"};
  const Result<double> a = decimal(option, value.substr(0, colon));
  if (!a) return Error{a.error()};
  const Result<double> b = decimal(option, value.substr(colon + 1));
  if (!b) return Error{b.error()};
  return std::pair{*a, *b};
}

// The longest camera serial or station name a run is logged under.
constexpr std::size_t kMostNameBytes = 128;

// A serial or a station's name: 1 to kMostNameBytes bytes, none of them a
// control character (a name is printed and stored as it is given).
OptionAction storesName(std::string_view option, std::string_view what,
                        const std::function<void(const std::string&)>& into) {
  // Returns an action that checks the name and only then hands it to `into`. A refused value
  // leaves the field as it was.
  return [option, what, into](const std::string& value) -> Result<> {
    const std::string named = std::string(option) + " " + std::string(what);
    // Checked in this order: empty, then too long, then control bytes. Bytes from 0x80 up pass, so
    // names in UTF-8 are taken.
    if (value.empty()) return Error{named + " is empty"};
    if (value.size() > kMostNameBytes) {
      return Error{named + " is " + std::to_string(value.size()) + " bytes; at most " +
                   std::to_string(kMostNameBytes)};
    }
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      // The C0 controls below 0x20 and DEL (0x7f) are refused; a tab or newline would break a
      // printed or stored line.
      if (byte < 0x20 || byte == 0x7f) {
        return Error{named + " '" + printable(value) + "' holds a control character"};
      }
    }
    into(value);
    return {};
  };
}

// The digits of `text` from `at`, exactly `count` of them, as a number from
// `low` to `high`; none otherwise.
std::optional<int> digitsAt(const std::string& text, std::size_t at, std::size_t count, int low,
                            int high) {
  // A count that runs past the end gives none instead of reading beyond the text. timeSpan relies
  // on this to know the text is long enough before it reads single characters.
  if (at + count > text.size()) return std::nullopt;
  int n = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    // Builds the number digit by digit: "0931" with a count of 4 gives 931.
    n = n * 10 + (text[i] - '0');
  }
  if (n < low || n > high) return std::nullopt;
  return n;
}

bool leapYear(int year) {
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The first and the last time as stored (2026-12-14T09:30:00.125Z) that
// `text` stands for: YYYY-MM-DD a whole day, YYYY-MM-DDTHH:MM a minute,
// HH:MM:SS a second, HH:MM:SS.mmm a millisecond; a Z after is allowed (every
// time is UTC). None when it is not such a time.
std::optional<std::pair<std::string, std::string>> timeSpan(const std::string& text) {
  const auto year = digitsAt(text, 0, 4, 1, 9999);
  const auto month = digitsAt(text, 5, 2, 1, 12);
  const auto day = digitsAt(text, 8, 2, 1, 31);
  // The day's digits at 8 prove the text holds 10 bytes, so text[4] and text[7] are in range. The
  // || stops before indexing when any part is missing.
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February has 29 days only in a leap year: "2025-02-29" is refused, "2024-02-29" taken.
  const int days = kDays[*month - 1] + (*month == 2 && leapYear(*year) ? 1 : 0);
  if (*day > days) return std::nullopt;
  std::size_t end = text.size();
  // A trailing Z is dropped only past the date, so "2026-12-14Z" still means the whole day.
  if (end > 10 && text[end - 1] == 'Z') --end;
  const std::string date = text.substr(0, 10);
  // A date alone spans the whole day, from its first to its last millisecond.
  if (end == 10) return std::pair{date + "T00:00:00.000Z", date + "T23:59:59.999Z"};
  // The time of day: "THH:MM", then ":SS", then ".mmm".
  if (text[10] != 'T' || !digitsAt(text, 11, 2, 0, 23) || text.size() < 16 || text[13] != ':' ||
      !digitsAt(text, 14, 2, 0, 59)) {
    return std::nullopt;
  }
  // By here the text holds at least 16 bytes, since the size test came before text[13] and the
  // minute's digits were read.
  const std::string minute = text.substr(0, 16);
  // "2026-12-14T09:30" spans 09:30:00.000Z to 09:30:59.999Z.
  if (end == 16) return std::pair{minute + ":00.000Z", minute + ":59.999Z"};
  // end is past 16 here, so text[16] exists, and the digits at 17 prove the text reaches 19 bytes.
  if (text[16] != ':' || !digitsAt(text, 17, 2, 0, 59)) return std::nullopt;
  const std::string second = text.substr(0, 19);
  if (end == 19) return std::pair{second + ".000Z", second + ".999Z"};
  // Only exactly three fractional digits are taken. Any other length after the seconds, such as
  // six digits, is refused.
  if (end != 23 || text[19] != '.' || !digitsAt(text, 20, 3, 0, 999)) return std::nullopt;
  // The Z is added whether or not it was given, so the result has the one form stored times have.
  const std::string millisecond = text.substr(0, 23) + "Z";
  return std::pair{millisecond, millisecond};
}

// --since or --until: the first (since) or the last (until) time DATE stands for.
OptionAction storesTime(std::string_view option, bool first, std::optional<std::string>& into) {
  return [option, first, &into](const std::string& value) -> Result<> {
    const auto span = timeSpan(value);
    if (!span) {
      return Error{std::string(option) +
                   " takes YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS[.mmm]][Z] (UTC), not '" +
                   printable(value) + "'"};
    }
    // --since takes the first time and --until the last. "--until 2026-12-14" therefore includes
    // every run of that day. All these texts share one fixed width, so comparing them as strings
    // orders them by time.
    into = first ? span->first : span->second;
    return {};
  };
}

// What thermal-frame does with a FILE, as --history refuses each option of it:
// "--png draws a frame; --history reports runs".
constexpr std::pair<std::string_view, std::string_view> kFrameOptions[] = {
    {"--png", "draws a frame"},
    {"--defects", "maps a frame's bad pixels"},
    {"--nuc-out", "makes a correction table"},
    {"--hot", "reads a hot recording"},
    {"--targets", "takes a blackbody's temperatures"},
    {"--nuc", "corrects a frame's samples"},
    {"--frame", "picks a frame"},
    {"--show", "says what a picture shows"},
    {"--edge", "measures an edge's sharpness"},
};

// The options --history takes; every other one is about a FILE.
constexpr std::string_view kHistoryOptions[] = {
    "--history", "--camera", "--station", "--since", "--until",
    "--limits",  "--json",   "--csv",     "--html",
};

// The checks of --history's command line: no FILE, none of its options.
Result<> checkHistory(const Options& o, const std::set<std::string_view>& given) {
  // --history's checks in order: no FILE, no --log, none of the frame options by name, then
  // anything else outside kHistoryOptions.
  if (!o.file.empty()) {
    return Error{"--history reports runs; it takes no FILE ('" + printable(o.file) + "')"};
  }
  if (given.contains("--log")) {
    return Error{"--log records a run; --history reports runs: give one of them"};
  }
  // The frame options get a message saying what each does. Any other option outside
  // kHistoryOptions, such as --width, gets the general one below.
  for (const auto& [option, what] : kFrameOptions) {
    if (given.contains(option)) {
      return Error{std::string(option) + " " + std::string(what) + "; --history reports runs"};
    }
  }
  for (const std::string_view option : given) {
    if (std::find(std::begin(kHistoryOptions), std::end(kHistoryOptions), option) ==
        std::end(kHistoryOptions)) {
      return Error{std::string(option) + " is about a FILE; --history reports runs"};
    }
  }
  if (o.limits == "-") return Error{"--limits takes a file name, not standard input"};
  // A string comparison is enough here, as both times have the fixed form timeSpan gives.
  if (o.since && o.until && *o.since > *o.until) {
    return Error{"--since is after --until: no run is between"};
  }
  return {};
}

// The checks between options, once every option is read.
Result<> checkTogether(const Options& o, const std::set<std::string_view>& given) {
  // With --history only its own checks apply; everything after is about a FILE run.
  if (!o.history.empty()) return checkHistory(o, given);
  if (o.log.empty()) {
    // Without --log these options have nothing to name: --camera and --station serve --log or
    // --history, and the times serve --history only.
    for (const std::string_view option : {"--camera", "--station", "--since", "--until"}) {
      if (given.contains(option)) {
        return Error{std::string(option) + (option == "--since" || option == "--until"
                                                ? " picks runs of --history"
                                                : " needs --log or --history")};
      }
    }
  } else {
    // With --log, a serial is required, and times, which pick stored runs, are refused.
    if (o.camera.empty()) {
      return Error{"--log needs --camera SERIAL: a run without a serial is no record"};
    }
    for (const std::string_view option : {"--since", "--until"}) {
      if (given.contains(option)) {
        return Error{std::string(option) + " picks runs of --history; --log records one"};
      }
    }
  }
  // A FILE run needs its FILE; only --history goes without one.
  if (o.file.empty()) return Error{"no FILE given (see --help)"};
  // --hot and --targets come only together. --nuc-out needs both, and a hot pair of whole
  // recordings rules out --frame.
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
  // --show frame shows the frame --frame picks, while mean and noise are of every frame and so
  // clash with --frame.
  if (o.show == Show::frame && !o.frame) return Error{"--show frame needs --frame K"};
  if (o.frame && (o.show == Show::mean || o.show == Show::noise)) {
    return Error{std::string("--show ") + (o.show == Show::mean ? "mean" : "noise") +
                 " is of the whole recording; --frame picks one frame"};
  }
  return {};
}

}  // namespace

std::vector<Option> optionRows(Options& o) {
  // A default-constructed Options gives the default values quoted in the help text.
  const Options defaults;
  // Makes an action that parses a bounded whole number and stores it cast to the field's own type.
  // The field is bound by reference and must outlive the row.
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
         // Written as !(LO < HI) so that any pair not strictly ordered is refused, equal ends
         // included.
         if (!(range->first < range->second)) return Error{"--range needs LO below HI"};
         o.range = *range;
         return {};
       }},
      {"--zoom", "N",
       "enlargement, " + std::to_string(kLeastZoom) + " to " + std::to_string(kMostZoom) +
           " (default: the page fits the window; the PNG " + std::to_string(kDefaultZoom) +
           ", less to stay within " + std::to_string(kMostDefaultWidth) +
           " pixels wide), at most " + std::to_string(kMaxPictureSide) + " pixels a side",
       wholeInto(o.zoom, "--zoom", kLeastZoom, kMostZoom)},
      {"--csv", "OUT.csv", withStandardOutput("--csv", "samples in user units, one line per row"),
       storesText(o.csv)},
      {"--frame", "K", "one frame of a recording (from 0): the report and outputs are of it",
       [&o](const std::string& value) -> Result<> {
         // A frame's number from 0 to 2^50. A refused value leaves o.frame empty and stops the
         // parse with the message.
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
         // Both ends must be within 1e6 in size; the negated form refuses any pair whose
         // comparison is not true.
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
         // LOW must be from 0 up to below 100 and HIGH above 100. "80:120" passes; "0:100" is
         // refused because HIGH must exceed 100.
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
         // The page goes only to a named file; "-" is refused here, and kOutputOptions marks
         // --html as not for standard output.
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
      {"--edge", "X,Y,W,H",
       "the sharpness (MTF) of the slanted edge in the box of W x H\n"
       "pixels from column X, row Y, or auto: of the frame's strongest\n"
       "straight edge (a recording's mean frame)",
       [&o](const std::string& value) -> Result<> {
         if (value == "auto") {
           // "auto" stores an Edge with no box.
           o.edge = Options::Edge{};
           return {};
         }
         const Error refused{"--edge takes X,Y,W,H (a box in pixels) or auto, not '" +
                             printable(value) + "'"};
         long long n[4] = {};
         std::size_t begin = 0;
         // Reads four parts: the first three each end at a comma and the last runs to the end of
         // the text. X and Y go from 0, W and H from 1, each at most 2^22. "10,20,64,32" gives a
         // 64 x 32 box at column 10, row 20. A missing comma refuses the whole value.
         for (int i = 0; i < 4; ++i) {
           const std::size_t comma = i < 3 ? value.find(',', begin) : value.size();
           if (comma == std::string::npos) return refused;
           const auto part =
               parseWhole(value.substr(begin, comma - begin), i < 2 ? 0 : 1, 1LL << 22);
           if (!part) return refused;
           n[i] = *part;
           begin = comma + 1;
         }
         // Every part is at most 2^22, so each fits in an int.
         o.edge = Options::Edge{EdgeBox{static_cast<int>(n[0]), static_cast<int>(n[1]),
                                        static_cast<int>(n[2]), static_cast<int>(n[3])}};
         return {};
       }},
      {"--limits", "LIMITS.json",
       "judges the report's figures: {\"noise.median\": {\"max\": 2},\n"
       "\"timing.fps\": {\"min\": 25, \"max\": 30}, ...}, each key the\n"
       "path of a number in the --json report, in its units; a figure\n"
       "out of bounds, or none for this input, fails. The verdict ends\n"
       "the report and heads the page",
       storesText(o.limits)},
      {"--log", "DB",
       "stores the run in the history DB, once every output is ready:\n"
       "an SQLite file, or postgresql://[USER@]HOST[:PORT]/NAME\n"
       "(the password from ~/.pgpass or PGPASSWORD, never here)",
       storesText(o.log)},
      {"--camera", "SERIAL",
       "the camera's serial a run is logged under (--log needs it), or\n"
       "the one whose runs --history reports",
       storesName("--camera", "SERIAL", [&o](const std::string& value) { o.camera = value; })},
      {"--station", "NAME",
       "the station a run is logged at (default: the host's name), or\n"
       "the one whose runs --history reports",
       storesName("--station", "NAME", [&o](const std::string& value) { o.station = value; })},
      {"--history", "DB",
       "reports the runs DB holds instead of a FILE: each camera's last\n"
       "run, and its figures over the cameras (--json, --csv and --html\n"
       "as its outputs; --limits judges every camera's last run again)",
       storesText(o.history)},
      {"--since", "DATE",
       "--history's runs from DATE on: YYYY-MM-DD or\n"
       "YYYY-MM-DDTHH:MM[:SS[.mmm]][Z], in UTC",
       storesTime("--since", true, o.since)},
      {"--until", "DATE", "--history's runs up to DATE, the whole of it included",
       storesTime("--until", false, o.until)},
  };
}

std::string usage() {
  // The rows are built on a throwaway Options because their actions bind to the Options they are
  // built on; here only their names and help are used.
  Options unused;
  std::vector<Option> listed = optionRows(unused);
  // Help, version and end-of-options rows join only the listing; optionRows itself leaves them
  // out.
  listed.insert(listed.end(), {kHelpOption, kVersionOption, kEndOfOptions});
  return "usage: thermal-frame FILE [options]\n"
         "       thermal-frame --history DB [--camera SERIAL] [--station NAME] [--since DATE]\n"
         "                     [--until DATE] [--limits LIMITS.json] [--json] [--csv OUT.csv]\n"
         "                     [--html OUT.html]\n"
         "Reports on a dump saved by thermal-capture (official_tempraw.bin, official_fraw.bin)\n"
         "or a recording made by thermal-record (NAME.npy, its timing in NAME.csv), and renders\n"
         "it as a picture or a table.\n"
         "\n" +
         optionList(listed) +
         "\n"
         "When an output goes to standard output, the report goes to standard error.\n"
         "Exit status: 0 done (within --limits, when given), 1 done but the verdict is FAIL\n"
         "(every output written), 2 bad input or limits, or an output that could not be\n"
         "written (standard output included), or a run --log could not store.\n"
         "--history exits 0 once the history is read, whatever the verdicts (a history is\n"
         "a report, not a verdict), 2 for a database that can't be read.\n";
}

Result<Request> parseOptions(int argc, char** argv, Options& o) {
  std::vector<Option> options = optionRows(o);
  // Which options are given, for the checks between them.
  std::set<std::string_view> given;
  for (Option& option : options) {
    // Wraps each row's action so that it records the option's name in `given` before running the
    // original action.
    option.apply = [&given, name = option.name,
                    apply = std::move(option.apply)](const std::string& value) {
      given.insert(name);
      return apply(value);
    };
  }
  const Result<Request> request = parseCommandLine(argc, argv, options, oneOperand(o.file, "FILE"));
  // A refusal, or a request other than a run (help or version), goes back as it is, with no checks
  // between options.
  if (!request || *request != Request::run) return request;
  if (const Result<> together = checkTogether(o, given); !together) {
    return Error{together.error()};
  }
  return Request::run;
}

// Only outputs to named files: an empty name or "-" is left out.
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
    // True when any output marked for standard output is given as "-".
    if (out.standardOutput && o.*out.path == "-") return true;
  }
  return false;
}

std::string cannotWrite(const std::string& path, int error) {
  return "cannot write " + path + ": " + std::strerror(error);
}

// The checks in order: at most one output to standard output; no output the same file as any
// input, the limits file, the database or another output; --nuc-out's ending; the kind each output
// may replace; --force for an existing table; then room to write beside each output.
Result<> checkOutputs(const Options& o) {
  std::vector<std::string> mayGo;
  int toStandardOutput = 0;
  for (const OutputOption& out : kOutputOptions) {
    if (!out.standardOutput) continue;
    mayGo.emplace_back(out.option);
    // Adds 1 for each output given as "-".
    toStandardOutput += o.*out.path == "-";
  }
  if (toStandardOutput > 1) {
    // When --defects is among them, the message lists all three outputs that may go to standard
    // output. Otherwise the two that clash can only be --png and --csv.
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
    // The history database, whether given by --log or by --history.
    for (const std::string* db : {&o.log, &o.history}) {
      if (!db->empty() && sameFile(out.path.c_str(), db->c_str())) {
        return Error{std::string(out.option) + " " + out.path + " is the history database"};
      }
    }
    // Each pair of outputs is compared once, with j starting after i.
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
    // With --history, an output may replace only the kind --history writes; FileKind::none means
    // no existing file of any recognised kind.
    const FileKind kind = o.history.empty() ? out.replaces : out.replacesInHistory;
    if (Result<> replaces = checkReplaces(out.option, kind, path); !replaces) return replaces;
  }
  // The table a bring-up ends with is never replaced unasked.
  if (!o.nucOut.empty() && !o.force && entryKind(o.nucOut.c_str()) != EntryKind::none) {
    // An existing --nuc-out entry of any kind stops the run unless --force is given.
    return Error{existsWithoutForce(o.nucOut)};
  }
  // Every output has somewhere to go before any work is done.
  for (const Output& out : outputs) {
    // A named output that is where standard output or standard error already go is refused, and
    // the message points to "-" instead.
    if (isStandardStreamFile(out.path.c_str())) {
      return Error{std::string(out.option) + " " + out.path +
                   " is the file standard output or standard error goes to; - writes to "
                   "standard output"};
    }
    // probeRoomBeside gives a nonzero error number when the output's place can't be written. The
    // first such output stops the run, before any reading.
    if (const int error = probeRoomBeside(out.path.c_str())) {
      return Error{cannotWrite(out.path, error)};
    }
  }
  return {};
}

Result<> checkOutputsAgainst(const Options& o, const std::string& read, const std::string& what) {
  // A path that doesn't exist can't be the same file as an output, so there is nothing to compare.
  if (!fileIdentity(read.c_str()).exists) return {};
  for (const Output& out : fileOutputs(o)) {
    if (sameFile(out.path.c_str(), read.c_str())) {
      return Error{std::string(out.option) + " " + out.path + " is " + what};
    }
  }
  return {};
}

}  // namespace thermal_frame
