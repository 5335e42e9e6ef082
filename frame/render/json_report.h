// The report as one JSON object (--json).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "frame/analysis/report.h"
#include "frame/analysis/verdict.h"

namespace thermal_frame {

using Json = nlohmann::ordered_json;

// Values in the user's units, rounded as the text report rounds them; the
// verdict last, null until setVerdict gives it.
Json reportJson(const Report& report, const Units& units);

// The report's verdict on its figures, in its place.
void setVerdict(Json& report, const Verdict& verdict);

// A number by the text's rule (10 significant digits), written as the
// shortest text that reads back; null for NaN and infinities.
Json jsonNumber(double value);

// The object on one line.
std::string jsonText(const Json& json);

// The number a dotted path ("noise.median", "suspect_pixels.by_why.stuck")
// names in a report's JSON; none where the path meets a null, names nothing,
// or names something other than a number.
std::optional<double> figureAt(const Json& report, std::string_view path);

}  // namespace thermal_frame
