/*
 * Builds the report's JSON object from a Report, writes it on one line, adds a verdict to it, and
 * reads figures back out of it by dotted path. Numbers pass through the text report's formatting
 * so both outputs round alike, and non-finite ones become null. Sections a report may lack are
 * first written as null, which fixes their keys' order in the ordered JSON, and are replaced
 * afterwards where the report has them. setVerdict fills the verdict's slot the same way.
 */
#include "viewer/render/json_report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "cli/text.h"

namespace thermal_frame {

namespace {

// The text's rule for numbers (10 significant digits) in JSON too: the
// number is rounded so, and written as the shortest text that reads back.
Json value(double v) {
  // NaN and infinities have no JSON form, so they become null.
  if (!std::isfinite(v)) return nullptr;
  // number() rounds to the text's 10 significant digits and strtod reads that text back, so the
  // JSON value is the one the text report shows.
  return std::strtod(number(v).c_str(), nullptr);
}

Json extremeJson(const Extreme& e, const Units& u) {
  return {{"value", value(u.of(e.sample))}, {"x", e.x}, {"y", e.y}, {"count", e.count}};
}

}  // namespace

Json reportJson(const Report& r, const Units& u) {
  const Defects& d = r.defects;
  Json first = Json::array();
  // Only the first kListed pixels are listed; count still holds the whole total.
  for (std::size_t i = 0; i < std::min(d.pixels.size(), kListed); ++i) {
    first.push_back({{"x", d.pixels[i].x}, {"y", d.pixels[i].y}, {"why", nameOf(d.pixels[i].why)}});
  }
  // A single line by its index, a run of two by the pair.
  Json lines = Json::array();
  for (const LineDefect& line : d.lines) {
    const std::string what(nameOf(line.direction()));
    // Column 5 alone gives "column": 5; a run of span 3 from column 5 gives "columns": [5, 7].
    const Json where =
        line.span == 1 ? Json(line.index) : Json::array({line.index, line.index + line.span - 1});
    lines.push_back({{line.span == 1 ? what : what + "s", where},
                     {"why", nameOf(line.why)},
                     {"count", line.pixels.size()}});
  }
  // Stuck and noisy counts become null when that class was not judged, which tells zero found
  // apart from not looked for.
  const auto judged = [](long long count, bool judged) { return judged ? Json(count) : Json(); };
  // The nulls hold each optional section's place, so the key order stays the same whether or not
  // the section is filled below.
  Json json = {
      {"file", r.file},
      {"kind", formatOf(r.kind).name},
      {"width", r.width},
      {"height", r.height},
      {"frames", r.frames},
      {"unit", u.name},
      {"minimum", extremeJson(r.minimum, u)},
      {"maximum", extremeJson(r.maximum, u)},
      {"mean", value(u.of(r.mean))},
      {"stddev", value(u.spread(r.stddev))},
      {"noise", nullptr},
      {"drift", nullptr},
      {"uniformity", nullptr},
      {"correctability", nullptr},
      {"flicker", nullptr},
      {"suspect_pixels",
       {{"count", d.pixels.size()},
        {"first", first},
        {"by_why",
         {{nameOf(DefectClass::stuck), judged(d.stuck, d.stuckJudged)},
          {nameOf(DefectClass::noisy), judged(d.noisy, d.noisyJudged)},
          {nameOf(DefectClass::hot), d.hot},
          {nameOf(DefectClass::cold), d.cold}}}}},
      {"suspect_lines", lines},
      {"timing", nullptr},
      {"response", nullptr},
      {kVerdictName, nullptr},
  };
  if (r.noiseMedian) {
    json["noise"] = {{"median", value(u.spread(*r.noiseMedian))},
                     {"mean", value(u.spread(*r.noiseMean))},
                     {"rms", value(u.spread(*r.noiseRms))}};
  }
  if (r.drift) {
    json["drift"] = {{"first", value(u.of(r.drift->first))},
                     {"last", value(u.of(r.drift->last))},
                     {"largest_change", value(u.spread(r.drift->largestChange))}};
  }
  if (r.uniformity) {
    const Uniformity& s = *r.uniformity;
    json["uniformity"] = {{"total", value(u.spread(s.total))},
                          {"rows", value(u.spread(s.rows))},
                          {"columns", value(u.spread(s.columns))},
                          {"pixels", value(u.spread(s.pixels))}};
  }
  if (r.correctability) json["correctability"] = value(*r.correctability);
  if (r.flicker) {
    json["flicker"] = {{"rows", value(u.spread(r.flicker->rows))},
                       {"columns", value(u.spread(r.flicker->columns))}};
  }
  if (r.timing) {
    const Timing& t = *r.timing;
    json["timing"] = {
        {"fps", value(t.fps)},
        {"interval_ms",
         {{"min", value(t.minMs)}, {"median", value(t.medianMs)}, {"max", value(t.maxMs)}}},
        {"gaps", t.gaps}};
  }
  if (r.response) {
    const Response& p = *r.response;
    json["response"] = {
        {"cold",
         {{"file", p.coldFile}, {"target", value(p.coldDegrees)}, {"frames", p.coldFrames}}},
        {"hot", {{"file", p.hotFile}, {"target", value(p.hotDegrees)}, {"frames", p.hotFrames}}},
        {"responsivity",
         {{"median", value(u.spread(p.responsivityMedian))},
          {"mean", value(u.spread(p.responsivityMean))}}},
        {"prnu_percent", value(p.prnuPercent)},
        {"netd", {{"median", value(p.netdMedian)}, {"mean", value(p.netdMean)}}},
        {"ietd", value(p.ietd)},
        {nameOf(DefectClass::weak), p.weak},
        {nameOf(DefectClass::strong), p.strong}};
  }
  return json;
}

// Overwrites the verdict's placeholder in place with pass and each failed limit: its figure, its
// value (null when the figure had none), and only the bounds that limit sets.
void setVerdict(Json& report, const Verdict& verdict) {
  Json failed = Json::array();
  for (const Failure& f : verdict.failed) {
    Json figure = {{"figure", f.limit.figure}, {"value", f.value ? value(*f.value) : nullptr}};
    if (f.limit.min) figure["min"] = value(*f.limit.min);
    if (f.limit.max) figure["max"] = value(*f.limit.max);
    failed.push_back(figure);
  }
  report[kVerdictName] = {{"pass", verdict.pass()}, {"failed", failed}};
}

// An indent of -1 writes no line breaks, and the replace handler puts U+FFFD in place of invalid
// UTF-8 bytes instead of throwing.
std::string jsonText(const Json& json) {
  // Names that are not UTF-8 must not end the program: bytes that aren't
  // are replaced.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Follows a dotted path such as "timing.interval_ms.median" through nested objects; a missing key,
// a non-object on the way, or a final value that is not a number (null included) gives no figure.
std::optional<double> figureAt(const Json& report, std::string_view path) {
  const Json* at = &report;
  for (std::size_t begin = 0; begin <= path.size();) {
    const std::size_t dot = std::min(path.find('.', begin), path.size());
    const std::string key(path.substr(begin, dot - begin));
    if (!at->is_object() || !at->contains(key)) return std::nullopt;
    at = &(*at)[key];
    begin = dot + 1;
  }
  if (!at->is_number()) return std::nullopt;
  return at->get<double>();
}

}  // namespace thermal_frame
