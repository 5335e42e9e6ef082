/*
 * Turns the command line into Options and checks them before any work is done. parseOptions builds
 * a table that pairs each option with a handler closure; the closure parses the option's value and
 * writes one field of the Options passed in. parseCommandLine drives that table and the FILE
 * operand, and only a run request then goes on to checkTogether, which judges options that depend
 * on each other. checkOutputs lets at most one output go to standard output, keeps every output
 * file apart from the files read and from each other, and probes that each one can be written.
 * checkOutputsAgainst repeats the collision check for one more file that is read.
 */
#include "viewer/options.h"

#include <cmath>

#include "platform/files.h"

namespace {

// "inferno, iron or gray", and "inferno (default), iron or gray".
std::string paletteNames(bool markDefault = false) {
  std::string names;
  for (const PaletteName& p : kPalettes) {
    // Separators are chosen by address: " or " goes before the last entry of kPalettes, and ", "
    // before every other entry except the first. A single palette gets no separator.
    if (!names.empty()) names += &p == std::end(kPalettes) - 1 ? " or " : ", ";
    names += p.name;
    // Only the first entry of kPalettes is marked as the default.
    if (markDefault && &p == std::begin(kPalettes)) names += " (default)";
  }
  return names;
}

Result<double> number(const std::string& option, const std::string& text) {
  const auto value = parseDecimal(text);
  // parseDecimal's empty result becomes a message that names the option and quotes the text as
  // given.
  if (!value) return Error{option + " takes a number, not '" + text + "'"};
  return *value;
}

Result<int> whole(const std::string& option, const std::string& text, int low, int high) {
  const auto value = parseWhole(text, low, high);
  if (!value) {
    return Error{option + " takes a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high) + ", not '" + text + "'"};
  }
  // The cast cannot narrow, because parseWhole bounds the value to low..high, and both are ints.
  return static_cast<int>(*value);
}

// "A:B", two numbers.
Result<std::pair<double, double>> numberPair(const std::string& option, const std::string& form,
                                             const std::string& value) {
  // The search for the colon starts at the second character. So ":5" finds no colon and gets the
  // message naming the form, instead of yielding an empty first number.
  const auto colon = value.find(':', 1);
  if (colon == std::string::npos) return Error{option + " takes " + form + ", not '" + value + "'"};
  const Result<double> a = number(option, value.substr(0, colon));
  if (!a) return Error{a.error()};
  const Result<double> b = number(option, value.substr(colon + 1));
  if (!b) return Error{b.error()};
  return std::pair{*a, *b};
}

// The checks between options, once every option is read.
Result<> checkTogether(const Options& o) {
  // The checks run in this order, and only the first one that fails is reported.
  if (o.file.empty()) return Error{"no FILE given (see --help)"};
  // --hot and --targets come only as a pair. --nuc-out needs --hot, and through that --targets as
  // well.
  if (!o.hot.empty() && !o.targets) return Error{"--hot needs --targets T1:T2"};
  if (o.hot.empty() && o.targets) return Error{"--targets needs --hot HOT.npy"};
  if (o.hot.empty() && !o.nucOut.empty()) return Error{"--nuc-out needs --hot and --targets"};
  // A hot recording is taken as a whole, so it cannot be combined with a single --frame.
  if (!o.hot.empty() && o.frame)
    return Error{"--hot takes whole recordings; --frame picks one frame"};
  // These three refuse "-", while --png, --csv and --defects accept it for standard output.
  if (o.nucOut == "-") return Error{"--nuc-out takes a file name, not standard output"};
  if (o.nuc == "-") return Error{"--nuc takes a file name, not standard input"};
  if (o.limits == "-") return Error{"--limits takes a file name, not standard input"};
  // A table made of corrected samples would correct what --nuc left, not
  // the camera's own samples it would be applied to.
  if (!o.nuc.empty() && !o.nucOut.empty()) {
    return Error{"--nuc-out makes a table of the recordings as they are; leave out --nuc"};
  }
  // --show frame needs a frame number to show. mean and noise are taken over every frame, so they
  // clash with --frame.
  if (o.show == Show::frame && !o.frame) return Error{"--show frame needs --frame K"};
  if (o.frame && (o.show == Show::mean || o.show == Show::noise)) {
    return Error{std::string("--show ") + (o.show == Show::mean ? "mean" : "noise") +
                 " is of the whole recording; --frame picks one frame"};
  }
  return {};
}

}  // namespace

std::string usage() {
  // Built at each call, because the --colormap line lists kPalettes through paletteNames with the
  // first one marked as the default.
  return "usage: thermal-frame FILE [options]\n"
         "Reports on a dump saved by thermal-capture (official_tempraw.bin, official_fraw.bin)\n"
         "or a recording made by thermal-record (NAME.npy, its timing in NAME.csv), and renders\n"
         "it as a picture or a table.\n"
         "\n"
         "  --kind temp|fraw      sample type (default: by file size, 76800 or 38400 bytes)\n"
         "  --width N --height N  frame geometry, N x N = 19200 (default 160 x 120)\n"
         "  --scale S --offset O  user value = sample * S + O (S > 0; default 1 and 0)\n"
         "  --unit TEXT           name of the user's unit, shown after values\n"
         "  --png OUT.png         false-colour picture with a colour bar (- for standard output)\n"
         "  --colormap NAME       " +
         paletteNames(true) +
         "\n"
         "  --range LO:HI         colour range in user units (default: the frame's min and max)\n"
         "  --zoom N              enlargement, 1 to 32 (default 4), at most 16384 pixels a side\n"
         "  --csv OUT.csv         samples in user units, one line per row (- for standard output)\n"
         "  --frame K             one frame of a recording (from 0): the report and outputs are "
         "of it\n"
         "  --show WHAT           what --png and --csv show of a recording: mean (default, each\n"
         "                        pixel's mean), noise (each pixel's standard deviation over the\n"
         "                        frames) or frame (the one --frame picks)\n"
         "  --json                the report as one JSON object\n"
         "  --defect-above K      a defect stands out by K times the larger of the temporal\n"
         "                        noise and the pixel-to-pixel spread (default 10)\n"
         "  --noisy-above N       a noisy pixel's temporal noise is over N times the median\n"
         "                        (default 3)\n"
         "  --defects OUT.csv     the bad-pixel map: x,y,why, one row per defective pixel\n"
         "  --hot HOT.npy         with FILE a cold recording of a blackbody, the hot one:\n"
         "                        responsivity, NETD, PRNU, IETD and the pixels out of bounds\n"
         "  --targets T1:T2       the blackbody's temperatures for FILE and HOT, in degrees\n"
         "  --response-within LOW:HIGH  a pixel's responsivity within LOW % to HIGH % of the\n"
         "                        median, else weak or strong (default 50:150)\n"
         "  --nuc-out TABLE.npz   the correction table: a NumPy archive of each pixel's gain,\n"
         "                        offset and defect mask, and the kind of sample it corrects\n"
         "  --force               replace an existing --nuc-out table\n"
         "  --nuc TABLE.npz       corrects every sample by such a table first (gain, offset,\n"
         "                        masked pixels replaced by their neighbours' mean)\n"
         "  --html OUT.html       one self-contained page: read values off the picture, change "
         "the\n"
         "                        palette and range, step through a recording\n"
         "  --html-frames N       the most frames of a recording the page holds, evenly spaced\n"
         "                        (default 300)\n"
         "  --limits LIMITS.json  judges the report's figures: {\"noise.median\": {\"max\": 2},\n"
         "                        \"timing.fps\": {\"min\": 25, \"max\": 30}, ...}, each key the\n"
         "                        path of a number in the --json report, in its units; a figure\n"
         "                        out of bounds, or none for this input, fails. The verdict ends\n"
         "                        the report and heads the page\n"
         "  --help                this text\n"
         "  --version             the version\n"
         "  --                    ends the options\n"
         "\n"
         "When an output goes to standard output, the report goes to standard error.\n"
         "Exit status: 0 done (within --limits, when given), 1 done but the verdict is FAIL\n"
         "(every output written), 2 bad input or limits, or an output that could not be\n"
         "written (standard output included).\n";
}

Result<Request> parseOptions(int argc, char** argv, Options& o) {
  // Handler factories. Each returns a closure that holds a reference to one field of o, so the
  // table below is valid only while o lives; it is local to this call.
  const auto set = [](auto& field) {
    return [&field](const std::string&) -> Result<> {
      field = true;
      return {};
    };
  };
  const auto text = [](std::string& field) {
    return [&field](const std::string& value) -> Result<> {
      field = value;
      return {};
    };
  };
  // Refuses zero, negative values and text that is not a number. On failure the field keeps its
  // earlier value.
  const auto above = [](double& field, const char* option) {
    return [&field, option](const std::string& value) -> Result<> {
      const auto n = parseDecimal(value);
      if (!n || *n <= 0) {
        return Error{std::string(option) + " takes a number above 0, not '" + value + "'"};
      }
      field = *n;
      return {};
    };
  };
  // Range-checked through whole(), whose message names the option and both bounds.
  const auto wholeInto = [](int& field, const char* option, int low, int high) {
    return [&field, option, low, high](const std::string& value) -> Result<> {
      const Result<int> n = whole(option, value, low, high);
      if (!n) return Error{n.error()};
      field = *n;
      return {};
    };
  };
  const Option options[] = {
      {"--kind", true,
       [&](const std::string& value) -> Result<> {
         // o.kind is assigned before the check, so an unknown word leaves the field empty and also
         // fails.
         o.kind = sampleKindOfWord(value);
         if (!o.kind) return Error{"--kind takes temp or fraw, not '" + value + "'"};
         return {};
       }},
      {"--width", true, wholeInto(o.width, "--width", 1, kFrameSamples)},
      {"--height", true, wholeInto(o.height, "--height", 1, kFrameSamples)},
      {"--scale", true,
       [&](const std::string& value) -> Result<> {
         const Result<double> scale = number("--scale", value);
         if (!scale) return Error{scale.error()};
         // Only a positive scale passes. check in outputs.cpp relies on this, because it tests
         // only the two extremes for finite values.
         if (*scale <= 0) return Error{"--scale must be above 0"};
         o.units.scale = *scale;
         return {};
       }},
      {"--offset", true,
       [&](const std::string& value) -> Result<> {
         const Result<double> offset = number("--offset", value);
         if (!offset) return Error{offset.error()};
         o.units.offset = *offset;
         return {};
       }},
      {"--unit", true, text(o.units.name)},
      {"--png", true, text(o.png)},
      {"--csv", true, text(o.csv)},
      {"--html", true,
       [&](const std::string& value) -> Result<> {
         // The page can only go to a file, so "-" is refused here rather than in checkOutputs.
         if (value == "-") {
           return Error{"--html takes a file name; the page is not written to standard output"};
         }
         o.html = value;
         return {};
       }},
      {"--html-frames", true,
       [&](const std::string& value) -> Result<> {
         // Same bounds as the error message: 1 to 100000 frames.
         const auto most = parseWhole(value, 1, 100000);
         if (!most) {
           return Error{"--html-frames takes a whole number from 1 to 100000, not '" + value + "'"};
         }
         o.htmlFrames = *most;
         return {};
       }},
      {"--colormap", true,
       [&](const std::string& value) -> Result<> {
         const auto map = colormapNamed(value);
         if (!map) return Error{"--colormap takes " + paletteNames()};
         o.map = *map;
         return {};
       }},
      {"--range", true,
       [&](const std::string& value) -> Result<> {
         // Split the same way as numberPair, starting from the second character. The order test is
         // written as a negation, so a pair that fails to compare as ordered is refused too.
         const auto colon = value.find(':', 1);
         if (colon == std::string::npos) return Error{"--range takes LO:HI, not '" + value + "'"};
         const Result<double> low = number("--range", value.substr(0, colon));
         if (!low) return Error{low.error()};
         const Result<double> high = number("--range", value.substr(colon + 1));
         if (!high) return Error{high.error()};
         if (!(*low < *high)) return Error{"--range needs LO below HI"};
         o.range = {*low, *high};
         return {};
       }},
      {"--zoom", true, wholeInto(o.zoom, "--zoom", 1, 32)},
      {"--frame", true,
       [&](const std::string& value) -> Result<> {
         // The parsed optional is stored directly: a bad value leaves the frame unset as well as
         // failing. Frame numbers run from 0 up to 2^50.
         o.frame = parseWhole(value, 0, 1LL << 50);
         if (!o.frame) return Error{"--frame takes a frame's number from 0, not '" + value + "'"};
         return {};
       }},
      {"--show", true,
       [&](const std::string& value) -> Result<> {
         // Any word other than these three fails, and o.show keeps its earlier value.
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
      {"--json", false, set(o.json)},
      {"--limits", true, text(o.limits)},
      {"--defects", true, text(o.defects)},
      {"--hot", true, text(o.hot)},
      {"--nuc-out", true, text(o.nucOut)},
      {"--force", false, set(o.force)},
      {"--nuc", true, text(o.nuc)},
      {"--targets", true,
       [&](const std::string& value) -> Result<> {
         const Result<std::pair<double, double>> pair = numberPair("--targets", "T1:T2", value);
         if (!pair) return Error{pair.error()};
         // Beyond, the span T2 - T1 may not even be a number, and no
         // blackbody comes near.
         constexpr double kFarthest = 1e6;
         // Written as a negation, so that an infinity or a NaN, which fails the comparison, is
         // refused along with values beyond 1e6.
         if (!(std::abs(pair->first) <= kFarthest && std::abs(pair->second) <= kFarthest)) {
           return Error{"--targets takes temperatures within +-1e6 degrees, not '" + value + "'"};
         }
         // Equal temperatures are refused too, so the span T2 − T1 is always positive.
         if (!(pair->first < pair->second)) return Error{"--targets needs T1 below T2"};
         o.targets = *pair;
         return {};
       }},
      {"--response-within", true,
       [&](const std::string& value) -> Result<> {
         const Result<std::pair<double, double>> pair =
             numberPair("--response-within", "LOW:HIGH", value);
         if (!pair) return Error{pair.error()};
         // 100 % (the median itself) lies strictly inside the band. So 50:150 passes, and 100:150
         // and 0:100 do not.
         if (!(0 <= pair->first && pair->first < 100 && 100 < pair->second)) {
           return Error{"--response-within needs 0 <= LOW < 100 < HIGH"};
         }
         o.responseRules = {pair->first, pair->second};
         return {};
       }},
      {"--defect-above", true, above(o.defectRules.above, "--defect-above")},
      {"--noisy-above", true, above(o.defectRules.noisyAbove, "--noisy-above")},
  };
  // The first operand becomes FILE. Any second operand is an error that quotes it.
  const auto operand = [&](const std::string& value) -> Result<> {
    if (!o.file.empty()) return Error{"one FILE only; '" + value + "' is a second"};
    o.file = value;
    return {};
  };
  const Result<Request> request = parseCommandLine(argc, argv, options, operand);
  // A failed parse, or any request other than run, returns as parsed before the cross checks, so
  // such a request needs no FILE.
  if (!request || *request != Request::run) return request;
  if (const Result<> together = checkTogether(o); !together) return Error{together.error()};
  return Request::run;
}

std::vector<Output> fileOutputs(const Options& o) {
  // Lists the outputs that name files, in the order --png, --csv, --html, --defects, --nuc-out.
  // Empty and "-" paths are skipped, so unset options and standard output take no part in the file
  // checks.
  std::vector<Output> outputs;
  for (const Output& out :
       {Output{"--png", o.png}, Output{"--csv", o.csv}, Output{"--html", o.html},
        Output{"--defects", o.defects}, Output{"--nuc-out", o.nucOut}}) {
    if (!out.path.empty() && out.path != "-") outputs.push_back(out);
  }
  return outputs;
}

Result<> checkOutputs(const Options& o) {
  int toStandardOutput = 0;
  // Only these three can still be "-", since the other path options refused it while parsing. Two
  // or more fail, and --defects is named in the message only when it is one of them.
  for (const std::string* out : {&o.png, &o.csv, &o.defects}) toStandardOutput += *out == "-";
  if (toStandardOutput > 1) {
    return Error{o.defects == "-"
                     ? "only one of --png, --csv and --defects can go to standard output"
                     : "--png and --csv can't both go to standard output"};
  }
  const std::vector<Output> outputs = fileOutputs(o);
  // Each output is compared with every file read and then with each later output, so every pair is
  // compared once. The first collision found is reported.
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
  // The table a bring-up ends with is never replaced unasked.
  if (!o.nucOut.empty() && !o.force && entryKind(o.nucOut.c_str()) != EntryKind::none) {
    return Error{existsWithoutForce(o.nucOut)};
  }
  // Every output has somewhere to go before any work is done.
  for (const Output& out : outputs) {
    // A directory yields EISDIR without probing. Otherwise probeRoomBeside gives an errno value,
    // where 0 means the output can be written there.
    const int error = entryKind(out.path.c_str()) == EntryKind::directory
                          ? EISDIR
                          : probeRoomBeside(out.path.c_str());
    if (error != 0) return Error{"cannot write " + out.path + ": " + std::strerror(error)};
  }
  return {};
}

Result<> checkOutputsAgainst(const Options& o, const std::string& read, const std::string& what) {
  // A file that does not exist cannot be the same file as any output, so there is nothing to
  // compare. `what` completes the message "<option> <path> is ...".
  if (!fileIdentity(read.c_str()).exists) return {};
  for (const Output& out : fileOutputs(o)) {
    if (sameFile(out.path.c_str(), read.c_str())) {
      return Error{std::string(out.option) + " " + out.path + " is " + what};
    }
  }
  return {};
}
