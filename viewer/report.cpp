/*
 * Renders a Report either as text lines or as one JSON object, converting figures kept in sample
 * units into the user's units through Units. Absolute levels (mean, drift's first and last) get
 * scale then offset, while spreads and differences (std dev, noise, largest change) get scale
 * only, since an offset cancels out of them. Both forms format numbers through number(), so text
 * and JSON agree on rounding. For a recording, textReport reads noiseMedian, noiseMean and drift
 * without checking, so they must be set whenever recording is true.
 */
#include "viewer/report.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "cli/text.h"

namespace {

using Json = nlohmann::ordered_json;

// The unit name follows the number after one space and is left off when empty.
std::string withUnit(double value, const Units& units) {
  return units.name.empty() ? number(value) : number(value) + " " + units.name;
}

// Gives the converted value, its first position and how often it occurs, e.g. "... at (3, 7), 1
// sample", with the plural only when count is not 1.
std::string extreme(const Extreme& e, const Units& units) {
  return withUnit(units.of(e.sample), units) + " at (" + std::to_string(e.x) + ", " +
         std::to_string(e.y) + "), " + std::to_string(e.count) +
         (e.count == 1 ? " sample" : " samples");
}

// The text's rule for numbers (10 significant digits) in JSON too: the
// number is rounded so, and written as the shortest text that reads back.
Json value(double v) {
  // JSON has no NaN or infinity, so non-finite values become null.
  if (!std::isfinite(v)) return nullptr;
  // Printing with number() and reading back with strtod keeps the same 10-digit rounding that the
  // text uses.
  return std::strtod(number(v).c_str(), nullptr);
}

Json extremeJson(const Extreme& e, const Units& units) {
  return {{"value", value(units.of(e.sample))}, {"x", e.x}, {"y", e.y}, {"count", e.count}};
}

}  // namespace

std::string textReport(const Report& r, const Units& u) {
  std::string text = "file     " + printable(r.file) + "\n";
  text += "kind     ";
  text += r.kind == FrameKind::temperature ? "temperature (signed 32-bit)"
                                           : "filtered raw (unsigned 16-bit)";
  text += ", " + std::to_string(r.width) + "x" + std::to_string(r.height);
  // The frame count appears only for a recording, which keeps a single frame's kind line
  // unchanged.
  if (r.recording) text += ", " + std::to_string(r.frames) + " frames";
  text += "\nminimum  " + extreme(r.minimum, u) + "\n";
  text += "maximum  " + extreme(r.maximum, u) + "\n";
  text += "mean     " + withUnit(r.mean * u.scale + u.offset, u) + "\n";
  text += "std dev  " + withUnit(r.stddev * u.scale, u) + "\n";
  // A single frame ends here after six lines; the remaining lines exist only for recordings.
  if (!r.recording) return text;

  text += "noise    median " + withUnit(*r.noiseMedian * u.scale, u) + ", mean " +
          withUnit(*r.noiseMean * u.scale, u) + "\n";
  text += "drift    first " + withUnit(r.drift->first * u.scale + u.offset, u) + ", last " +
          withUnit(r.drift->last * u.scale + u.offset, u) + ", largest change " +
          withUnit(r.drift->largestChange * u.scale, u) + "\n";
  // count is the total number of suspects, while first holds only the listed ones; with count 12
  // and five listed, five positions are printed and then ", ...".
  text += "suspects " + std::to_string(r.suspects.count);
  const char* separator = ": ";
  for (const Suspect& s : r.suspects.first) {
    text += separator;
    text += "(" + std::to_string(s.x) + ", " + std::to_string(s.y) + ") " + s.why;
    separator = ", ";
  }
  if (r.suspects.count > static_cast<long long>(r.suspects.first.size())) text += ", ...";
  text += "\n";
  // A recording without a readable timing table still gets a timing line, which reads "none".
  if (r.timing) {
    const Timing& t = *r.timing;
    text += "timing   " + number(t.fps) + " frames/s, interval min " + number(t.minMs) +
            " ms, median " + number(t.medianMs) + " ms, max " + number(t.maxMs) + " ms, " +
            std::to_string(t.gaps) + (t.gaps == 1 ? " gap" : " gaps") + "\n";
  } else {
    text += "timing   none\n";
  }
  return text;
}

std::string jsonReport(const Report& r, const Units& u) {
  Json suspects = Json::array();
  for (const Suspect& s : r.suspects.first) {
    suspects.push_back({{"x", s.x}, {"y", s.y}, {"why", s.why}});
  }
  // ordered_json keeps keys in insertion order, so noise, drift and timing are placed here as null
  // to fix their positions and are overwritten below when present.
  Json json = {
      {"file", r.file},
      {"kind", r.kind == FrameKind::temperature ? "temperature" : "filtered raw"},
      {"width", r.width},
      {"height", r.height},
      {"frames", r.frames},
      {"unit", u.name},
      {"minimum", extremeJson(r.minimum, u)},
      {"maximum", extremeJson(r.maximum, u)},
      {"mean", value(r.mean * u.scale + u.offset)},
      {"stddev", value(r.stddev * u.scale)},
      {"noise", nullptr},
      {"drift", nullptr},
      {"suspect_pixels", {{"count", r.suspects.count}, {"first", suspects}}},
      {"timing", nullptr},
  };
  // Only noiseMedian is tested; noiseMean is dereferenced on the assumption that both are set
  // together.
  if (r.noiseMedian) {
    json["noise"] = {{"median", value(*r.noiseMedian * u.scale)},
                     {"mean", value(*r.noiseMean * u.scale)}};
  }
  if (r.drift) {
    json["drift"] = {{"first", value(r.drift->first * u.scale + u.offset)},
                     {"last", value(r.drift->last * u.scale + u.offset)},
                     {"largest_change", value(r.drift->largestChange * u.scale)}};
  }
  if (r.timing) {
    const Timing& t = *r.timing;
    json["timing"] = {
        {"fps", value(t.fps)},
        {"interval_ms",
         {{"min", value(t.minMs)}, {"median", value(t.medianMs)}, {"max", value(t.maxMs)}}},
        {"gaps", t.gaps}};
  }
  // Names that are not UTF-8 must not end the program: bytes that aren't
  // are replaced.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}
