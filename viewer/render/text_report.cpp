#include "viewer/render/text_report.h"

#include "cli/text.h"

namespace {

std::string extreme(const Extreme& e, const Units& u) {
  return u.text(u.of(static_cast<double>(e.sample))) + " at (" + std::to_string(e.x) + ", " +
         std::to_string(e.y) + "), " + std::to_string(e.count) +
         (e.count == 1 ? " sample" : " samples");
}

}  // namespace

std::string textReport(const Report& r, const Units& u) {
  std::string text = "file     " + printable(r.file) + "\n";
  text += "kind     " + std::string(formatOf(r.kind).description);
  text += ", " + std::to_string(r.width) + "x" + std::to_string(r.height);
  if (r.recording) text += ", " + std::to_string(r.frames) + " frames";
  text += "\nminimum  " + extreme(r.minimum, u) + "\n";
  text += "maximum  " + extreme(r.maximum, u) + "\n";
  text += "mean     " + u.text(u.of(r.mean)) + "\n";
  text += "std dev  " + u.text(u.spread(r.stddev)) + "\n";
  if (!r.recording) return text;

  text += "noise    median " + u.text(u.spread(*r.noiseMedian)) + ", mean " +
          u.text(u.spread(*r.noiseMean)) + "\n";
  text += "drift    first " + u.text(u.of(r.drift->first)) + ", last " +
          u.text(u.of(r.drift->last)) + ", largest change " +
          u.text(u.spread(r.drift->largestChange)) + "\n";
  text += "suspects " + std::to_string(r.suspects.count);
  const char* separator = ": ";
  for (const Suspect& s : r.suspects.first) {
    text += separator;
    text += "(" + std::to_string(s.x) + ", " + std::to_string(s.y) + ") " + s.why;
    separator = ", ";
  }
  if (r.suspects.count > static_cast<long long>(r.suspects.first.size())) text += ", ...";
  text += "\n";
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
