#include "frame/render/text_report.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cli/text.h"

namespace thermal_frame {

namespace {

std::string extreme(const Extreme& e, const Units& u) {
  return u.text(u.of(e.sample)) + " at (" + std::to_string(e.x) + ", " + std::to_string(e.y) +
         "), " + std::to_string(e.count) + (e.count == 1 ? " sample" : " samples");
}

// A class's count, or why there is none.
std::string classCount(long long count, bool judged) {
  return judged ? std::to_string(count) : "not judged (too few frames)";
}

std::string named(DefectClass c) {
  return std::string(nameOf(c));
}

// "column 150 cold", "rows 7-8 hot".
std::string lineName(const LineDefect& line) {
  const std::string what = named(line.direction());
  const std::string where = line.span == 1 ? what + " " + std::to_string(line.index)
                                           : what + "s " + std::to_string(line.index) + "-" +
                                                 std::to_string(line.index + line.span - 1);
  return where + " " + named(line.why);
}

// "defects  COUNT pixels: stuck A, noisy B, hot C, cold D; columns E, rows F",
// then the first 20 of the lines and the pixels on a line of their own.
std::string defectLines(const Defects& d) {
  long long columns = 0, rows = 0;
  for (const LineDefect& line : d.lines) (line.column ? columns : rows) += 1;
  // "stuck A", "columns E": a class's name and its count.
  const auto counted = [](DefectClass c, const std::string& count, const char* plural = "") {
    return named(c) + plural + " " + count;
  };
  std::string text = "defects  " + std::to_string(d.pixels.size()) +
                     " pixels: " + counted(DefectClass::stuck, classCount(d.stuck, d.stuckJudged)) +
                     ", " + counted(DefectClass::noisy, classCount(d.noisy, d.noisyJudged)) + ", " +
                     counted(DefectClass::hot, std::to_string(d.hot)) + ", " +
                     counted(DefectClass::cold, std::to_string(d.cold)) + "; " +
                     counted(DefectClass::column, std::to_string(columns), "s") + ", " +
                     counted(DefectClass::row, std::to_string(rows), "s") + "\n";
  std::vector<std::string> entries;
  for (const LineDefect& line : d.lines) entries.push_back(lineName(line));
  for (const DefectPixel& p : d.pixels) {
    if (entries.size() > kListed) break;
    entries.push_back("(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") " + named(p.why));
  }
  if (entries.empty()) return text;
  const char* separator = "         ";
  for (std::size_t i = 0; i < std::min(entries.size(), kListed); ++i) {
    text += separator + entries[i];
    separator = ", ";
  }
  if (entries.size() > kListed) text += ", ...";
  return text + "\n";
}

// A figure and its unit, or "none" when there is none (NaN).
std::string figure(double value, const std::string& unit = "") {
  return std::isfinite(value) ? number(value) + unit : "none";
}

// A difference of the targets' temperatures, C or K alike.
constexpr const char* kDegrees = " K";

// The two-target figures, after the cold recording's own lines.
std::string responseLines(const Response& p, const Units& u) {
  return "targets  cold " + number(p.coldDegrees) + " (" + printable(p.coldFile) + ", " +
         std::to_string(p.coldFrames) + " frames), hot " + number(p.hotDegrees) + " (" +
         printable(p.hotFile) + ", " + std::to_string(p.hotFrames) + " frames)\n" +
         "response median " + u.text(u.spread(p.responsivityMedian)) + " per degree, mean " +
         u.text(u.spread(p.responsivityMean)) + ", PRNU " + figure(p.prnuPercent, " %") + "\n" +
         "netd     median " + figure(p.netdMedian, kDegrees) + ", mean " +
         figure(p.netdMean, kDegrees) + "\n" + "ietd     " + figure(p.ietd, kDegrees) + "\n";
}

// One target's accuracy: "median M C, worst W C at (x, y)", or "none".
std::string targetAccuracyText(const TargetAccuracy& a, const Units& u) {
  if (!std::isfinite(a.worst)) return "none";
  return "median " + u.text(a.median) + ", worst " + u.text(a.worst) + " at (" +
         std::to_string(a.worstX) + ", " + std::to_string(a.worstY) + ")";
}

// The targets' accuracy, when the samples are temperatures.
std::string accuracyLine(const Accuracy& a, const Units& u) {
  return "accuracy cold " + targetAccuracyText(a.cold, u) + "; hot " +
         targetAccuracyText(a.hot, u) + "\n";
}

// The edge's sharpness, with --edge: where the edge is, then its figures
// along its normal.
std::string sharpnessLines(const Sharpness& s) {
  const EdgeBox& b = s.box;
  return "edge     " + std::string(nameOf(s.orientation)) + ", " + figure(s.angle) +
         " degrees off the grid, box " + std::to_string(b.x) + "," + std::to_string(b.y) + "," +
         std::to_string(b.width) + "," + std::to_string(b.height) + "\n" + "mtf50    " +
         figure(s.mtf50, " cycles/pixel") + ", at Nyquist " + figure(s.mtfNyquist) +
         ", rise 10-90 % " + figure(s.rise, " pixels") + "\n";
}

}  // namespace

std::string textReport(const Report& r, const Units& units) {
  // The unit reaches the terminal escaped, as names do: a line end or a
  // control sequence in it must not break or colour the report's lines.
  Units u = units;
  u.name = printable(units.name);
  std::string text = "file     " + printable(r.file) + "\n";
  text += "kind     " + std::string(formatOf(r.kind).description);
  text += ", " + std::to_string(r.width) + "x" + std::to_string(r.height);
  if (r.recording) text += ", " + std::to_string(r.frames) + " frames";
  text += "\nminimum  " + extreme(r.minimum, u) + "\n";
  text += "maximum  " + extreme(r.maximum, u) + "\n";
  text += "mean     " + u.text(u.of(r.mean)) + "\n";
  text += "std dev  " + u.text(u.spread(r.stddev)) + "\n";
  if (!r.recording) return r.sharpness ? text + sharpnessLines(*r.sharpness) : text;

  text += "noise    median " + u.text(u.spread(*r.noiseMedian)) + ", mean " +
          u.text(u.spread(*r.noiseMean)) + ", rms " + u.text(u.spread(*r.noiseRms)) + "\n";
  text += "drift    first " + u.text(u.of(r.drift->first)) + ", last " +
          u.text(u.of(r.drift->last)) + ", largest change " +
          u.text(u.spread(r.drift->largestChange)) + "\n";
  const Uniformity& s = *r.uniformity;
  text += "uniformity total " + u.text(u.spread(s.total)) + ", rows " + u.text(u.spread(s.rows)) +
          ", columns " + u.text(u.spread(s.columns)) + ", pixels " + u.text(u.spread(s.pixels)) +
          "\n";
  if (r.correctability) text += "correctability " + figure(*r.correctability) + "\n";
  text += "flicker  rows " + u.text(u.spread(r.flicker->rows)) + ", columns " +
          u.text(u.spread(r.flicker->columns)) + "\n";
  text += defectLines(r.defects);
  if (r.timing) {
    const Timing& t = *r.timing;
    text += "timing   " + number(t.fps) + " frames/s, interval min " + number(t.minMs) +
            " ms, median " + number(t.medianMs) + " ms, max " + number(t.maxMs) + " ms, " +
            std::to_string(t.gaps) + (t.gaps == 1 ? " gap" : " gaps") + "\n";
  } else {
    text += "timing   none\n";
  }
  if (r.response) {
    text += responseLines(*r.response, u);
    if (r.response->accuracy) text += accuracyLine(*r.response->accuracy, u);
  }
  if (r.sharpness) text += sharpnessLines(*r.sharpness);
  return text;
}

std::string verdictLine(const Verdict& verdict) {
  std::string line(kVerdictName);
  line += "  ";
  if (verdict.pass()) return line + "PASS\n";
  line += "FAIL ";
  const char* separator = "";
  for (const Failure& f : verdict.failed) {
    line += separator + failureText(f);
    separator = "; ";
  }
  return line + "\n";
}

std::string failureText(const Failure& f) {
  switch (f.why) {
    case Failure::Why::below:
      return f.limit.figure + " " + number(*f.value) + " below " + number(*f.limit.min);
    case Failure::Why::above:
      return f.limit.figure + " " + number(*f.value) + " above " + number(*f.limit.max);
    case Failure::Why::none:
      break;
  }
  return f.limit.figure + " none";
}

}  // namespace thermal_frame
