/*
 * Builds the report as an ordered JSON object, so keys come out in the order they are inserted
 * here. Each figure is converted through Units and rounded by value(). Absent sections and
 * optional figures become null. reportJson leaves the verdict key null, and setVerdict fills it
 * later, so the report must be built before its verdict is set. figureAt walks dotted paths
 * through the finished object, and jsonText writes it on one line.
 */
#include "frame/render/json_report.h"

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
  // JSON has no number for NaN or infinity, so these become null.
  if (!std::isfinite(v)) return nullptr;
  // The value is rounded by passing through the text form and back. For 1/3, number gives
  // 0.3333333333, and strtod reads that back as the value stored.
  return std::strtod(number(v).c_str(), nullptr);
}

// The sample goes through units.of; its position and count are written as they are.
Json extremeJson(const Extreme& extreme, const Units& units) {
  return {{"value", value(units.of(extreme.sample))},
          {"x", extreme.x},
          {"y", extreme.y},
          {"count", extreme.count}};
}

// A class's count, or null where too few frames judge it.
Json judgedCount(long long count, bool judged) {
  // A default Json is null.
  return judged ? Json(count) : Json();
}

// The pixels' count, the first of them and the count of each class.
Json suspectPixelsJson(const Defects& defects) {
  Json first = Json::array();
  // At most kListed pixels are listed, fewer when fewer were found, while "count" gives them all.
  for (std::size_t i = 0; i < std::min(defects.pixels.size(), kListed); ++i) {
    const DefectPixel& pixel = defects.pixels[i];
    first.push_back({{"x", pixel.x}, {"y", pixel.y}, {"why", nameOf(pixel.why)}});
  }
  // Only stuck and noisy can be null; hot and cold are always counts.
  return {{"count", defects.pixels.size()},
          {"first", first},
          {"by_why",
           {{nameOf(DefectClass::stuck), judgedCount(defects.stuck, defects.stuckJudged)},
            {nameOf(DefectClass::noisy), judgedCount(defects.noisy, defects.noisyJudged)},
            {nameOf(DefectClass::hot), defects.hot},
            {nameOf(DefectClass::cold), defects.cold}}}};
}

// A single line by its index, a run of two by the pair.
Json suspectLinesJson(const Defects& defects) {
  Json lines = Json::array();
  for (const LineDefect& line : defects.lines) {
    const std::string what(nameOf(line.direction()));
    // A line of span 3 at index 10 gives [10, 12], and its key takes an "s" after the direction's
    // name.
    const Json where =
        line.span == 1 ? Json(line.index) : Json::array({line.index, line.index + line.span - 1});
    lines.push_back({{line.span == 1 ? what : what + "s", where},
                     {"why", nameOf(line.why)},
                     {"count", line.pixels.size()}});
  }
  return lines;
}

// The sections below are a recording's: null for a single frame.

Json noiseJson(const Report& report, const Units& units) {
  // The median's presence stands for all three, so mean and rms must be set whenever it is.
  if (!report.noiseMedian) return nullptr;
  // Spreads and changes go through units.spread, and levels such as means and extremes go through
  // units.of.
  return {{"median", value(units.spread(*report.noiseMedian))},
          {"mean", value(units.spread(*report.noiseMean))},
          {"rms", value(units.spread(*report.noiseRms))}};
}

Json driftJson(const std::optional<Drift>& drift, const Units& units) {
  if (!drift) return nullptr;
  return {{"first", value(units.of(drift->first))},
          {"last", value(units.of(drift->last))},
          {"largest_change", value(units.spread(drift->largestChange))}};
}

Json uniformityJson(const std::optional<Uniformity>& uniformity, const Units& units) {
  if (!uniformity) return nullptr;
  return {{"total", value(units.spread(uniformity->total))},
          {"rows", value(units.spread(uniformity->rows))},
          {"columns", value(units.spread(uniformity->columns))},
          {"pixels", value(units.spread(uniformity->pixels))}};
}

Json flickerJson(const std::optional<Flicker>& flicker, const Units& units) {
  if (!flicker) return nullptr;
  return {{"rows", value(units.spread(flicker->rows))},
          {"columns", value(units.spread(flicker->columns))}};
}

Json timingJson(const std::optional<Timing>& timing) {
  if (!timing) return nullptr;
  // Rates and intervals are not converted by units.
  return {{"fps", value(timing->fps)},
          {"interval_ms",
           {{"min", value(timing->minMs)},
            {"median", value(timing->medianMs)},
            {"max", value(timing->maxMs)}}},
          {"gaps", timing->gaps}};
}

// One target's accuracy: signed differences in the report's unit.
Json targetAccuracyJson(const TargetAccuracy& a) {
  // A worst difference that is not finite means no pixel was measured, so worst_at is null.
  const bool none = !std::isfinite(a.worst);
  return {{"median", value(a.median)},
          {"worst", value(a.worst)},
          {"worst_at", none ? Json() : Json::array({a.worstX, a.worstY})}};
}

// The targets' accuracy: null unless the samples are temperatures.
Json accuracyJson(const std::optional<Accuracy>& accuracy) {
  if (!accuracy) return nullptr;
  return {{"cold", targetAccuracyJson(accuracy->cold)}, {"hot", targetAccuracyJson(accuracy->hot)}};
}

// The two-target figures: null unless --hot and --targets were given.
Json responseJson(const std::optional<Response>& response, const Units& units) {
  if (!response) return nullptr;
  const Response& r = *response;
  // Target degrees and NETD figures bypass units, while responsivity, being a spread, goes through
  // it.
  return {
      {"cold", {{"file", r.coldFile}, {"target", value(r.coldDegrees)}, {"frames", r.coldFrames}}},
      {"hot", {{"file", r.hotFile}, {"target", value(r.hotDegrees)}, {"frames", r.hotFrames}}},
      {"responsivity",
       {{"median", value(units.spread(r.responsivityMedian))},
        {"mean", value(units.spread(r.responsivityMean))}}},
      {"prnu_percent", value(r.prnuPercent)},
      {"netd", {{"median", value(r.netdMedian)}, {"mean", value(r.netdMean)}}},
      {"ietd", value(r.ietd)},
      {nameOf(DefectClass::weak), r.weak},
      {nameOf(DefectClass::strong), r.strong},
      {"accuracy", accuracyJson(r.accuracy)}};
}

// The edge's sharpness: null without --edge.
Json sharpnessJson(const std::optional<Sharpness>& sharpness) {
  if (!sharpness) return nullptr;
  const Sharpness& s = *sharpness;
  Json curve = Json::array();
  // Each point of the curve is a two-element array: frequency, then MTF.
  for (const auto& [frequency, mtf] : s.mtf) curve.push_back({value(frequency), value(mtf)});
  return {{"angle", value(s.angle)},
          {"orientation", nameOf(s.orientation)},
          {"box", {s.box.x, s.box.y, s.box.width, s.box.height}},
          {"mtf50", value(s.mtf50)},
          {"mtf_nyquist", value(s.mtfNyquist)},
          {"rise_10_90", value(s.rise)},
          {"mtf", curve}};
}

}  // namespace

Json reportJson(const Report& report, const Units& units) {
  // Because the object is ordered, this list is the output order.
  return {
      {"file", report.file},
      {"kind", formatOf(report.kind).name},
      {"width", report.width},
      {"height", report.height},
      {"frames", report.frames},
      {"unit", units.name},
      {"minimum", extremeJson(report.minimum, units)},
      {"maximum", extremeJson(report.maximum, units)},
      {"mean", value(units.of(report.mean))},
      {"stddev", value(units.spread(report.stddev))},
      {"noise", noiseJson(report, units)},
      {"drift", driftJson(report.drift, units)},
      {"uniformity", uniformityJson(report.uniformity, units)},
      {"correctability", report.correctability ? value(*report.correctability) : Json()},
      {"flicker", flickerJson(report.flicker, units)},
      {"suspect_pixels", suspectPixelsJson(report.defects)},
      {"suspect_lines", suspectLinesJson(report.defects)},
      {"timing", timingJson(report.timing)},
      {"response", responseJson(report.response, units)},
      {"sharpness", sharpnessJson(report.sharpness)},
      {kVerdictName, nullptr},
  };
}

void setVerdict(Json& report, const Verdict& verdict) {
  Json failed = Json::array();
  for (const Failure& failure : verdict.failed) {
    const Limit& limit = failure.limit;
    // A failure without a value writes null, and min and max appear only when the limit sets them.
    Json figure = {{"figure", limit.figure},
                   {"value", failure.value ? value(*failure.value) : nullptr}};
    if (limit.min) figure["min"] = value(*limit.min);
    if (limit.max) figure["max"] = value(*limit.max);
    failed.push_back(figure);
  }
  // Assigning an existing key keeps its position, so the verdict stays last.
  report[kVerdictName] = {{"pass", verdict.pass()}, {"failed", failed}};
}

Json jsonNumber(double v) {
  return value(v);
}

std::string jsonText(const Json& json) {
  // Names that are not UTF-8 must not end the program: bytes that aren't
  // are replaced.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<double> figureAt(const Json& report, std::string_view path) {
  const Json* at = &report;
  // The loop runs while begin is at most the length, so the last key is read too. "noise.median"
  // reads "noise", then "median", then stops with begin at 13; a trailing dot looks up an empty
  // key.
  for (std::size_t begin = 0; begin <= path.size();) {
    const std::size_t dot = std::min(path.find('.', begin), path.size());
    const std::string key(path.substr(begin, dot - begin));
    // A null or a number met partway through the path is not an object, which ends the walk with
    // none.
    if (!at->is_object() || !at->contains(key)) return std::nullopt;
    at = &(*at)[key];
    begin = dot + 1;
  }
  // get<double> also reads integer counts, such as suspect_pixels.count.
  if (!at->is_number()) return std::nullopt;
  return at->get<double>();
}

}  // namespace thermal_frame
