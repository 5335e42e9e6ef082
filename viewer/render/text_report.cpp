/*
 * Writes the report as lines of text for a terminal, each a label padded to a fixed column and
 * then its figures in the user's units. A single frame gets its file, kind, size and sample
 * statistics. A recording adds noise, drift, uniformity, correctability when present, flicker, the
 * defect summary and timing, then the two-target response when there is one. File names and the
 * unit pass through printable before they reach the text.
 */
#include "viewer/render/text_report.h"

#include <algorithm>
#include <cmath>

#include "cli/text.h"

namespace {

// The extreme's value in the user's units, its x and y, and its count, with "sample" singular only
// for a count of 1.
std::string extreme(const Extreme& e, const Units& u) {
  return u.text(u.of(e.sample)) + " at (" + std::to_string(e.x) + ", " + std::to_string(e.y) +
         "), " + std::to_string(e.count) + (e.count == 1 ? " sample" : " samples");
}

// "defects  COUNT pixels: stuck A, noisy B, hot C, cold D; columns E, rows F",
// then the first 20 pixels on a line of their own.
std::string defectLines(const Defects& d) {
  long long columns = 0, rows = 0;
  // Each line defect counts towards columns or towards rows by its direction.
  for (const LineDefect& line : d.lines) (line.column ? columns : rows) += 1;
  std::string text = "defects  " + std::to_string(d.pixels.size()) + " pixels: stuck " +
                     std::to_string(d.stuck) + ", noisy " + std::to_string(d.noisy) + ", hot " +
                     std::to_string(d.hot) + ", cold " + std::to_string(d.cold) + "; columns " +
                     std::to_string(columns) + ", rows " + std::to_string(rows) + "\n";
  if (d.pixels.empty()) return text;
  // The first separator is nine spaces, the width of "defects  ", so the pixel list starts under
  // the figures above it; later pixels are joined by commas.
  const char* separator = "         ";
  for (std::size_t i = 0; i < std::min<std::size_t>(d.pixels.size(), kListed); ++i) {
    const DefectPixel& p = d.pixels[i];
    text += separator;
    text += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") " + p.why;
    separator = ", ";
  }
  // More than kListed pixels ends the list with ", ...".
  if (d.pixels.size() > kListed) text += ", ...";
  return text + "\n";
}

// A figure and its unit, or "none" when there is none (NaN).
std::string figure(double value, const std::string& unit = "") {
  // The unit is appended only to a finite value, so a missing figure reads just "none".
  return std::isfinite(value) ? number(value) + unit : "none";
}

// The two-target figures, after the cold recording's own lines.
std::string responseLines(const Response& p, const Units& u) {
  return "targets  cold " + number(p.coldDegrees) + " (" + printable(p.coldFile) + ", " +
         std::to_string(p.coldFrames) + " frames), hot " + number(p.hotDegrees) + " (" +
         printable(p.hotFile) + ", " + std::to_string(p.hotFrames) + " frames)\n" +
         "response median " + u.text(u.spread(p.responsivityMedian)) + " per degree, mean " +
         u.text(u.spread(p.responsivityMean)) + ", PRNU " + figure(p.prnuPercent, " %") + "\n" +
         "netd     median " + figure(p.netdMedian) + ", mean " + figure(p.netdMean) + "\n" +
         "ietd     " + figure(p.ietd) + "\n";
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
  // A single frame's report ends here; every line below belongs to a recording.
  if (!r.recording) return text;

  // Noise, drift, uniformity and flicker are read without checks, so a recording's Report must
  // have all four set.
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
  // Timing is optional even for a recording; without it the timing line still appears and reads
  // "none".
  if (r.timing) {
    const Timing& t = *r.timing;
    text += "timing   " + number(t.fps) + " frames/s, interval min " + number(t.minMs) +
            " ms, median " + number(t.medianMs) + " ms, max " + number(t.maxMs) + " ms, " +
            std::to_string(t.gaps) + (t.gaps == 1 ? " gap" : " gaps") + "\n";
  } else {
    text += "timing   none\n";
  }
  // The response lines come last, after the cold recording's own figures.
  if (r.response) text += responseLines(*r.response, u);
  return text;
}
