// The report as one JSON object (--json).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "viewer/analysis/report.h"

using Json = nlohmann::ordered_json;

// Values in the user's units, rounded as the text report rounds them.
Json reportJson(const Report& report, const Units& units);

// The object on one line.
std::string jsonText(const Json& json);
