#include "frame/limits.h"

#include <cstdio>
#include <set>

#include "cli/text.h"
#include "platform/files.h"

namespace thermal_frame {

namespace {

// Far more than any list of limits, and little enough to read whole.
constexpr long long kMostBytes = 1 << 20;

// A report with every part an input can give it: a recording's noise, drift,
// uniformity and flicker, a correction's correctability, a timing table's
// figures and a hot recording's response, with the targets' accuracy of
// samples in degrees. Each number of its JSON is a figure a limit can name.
Report everyPart() {
  Report r;
  r.recording = true;
  r.noiseMedian = r.noiseMean = r.noiseRms = 0;
  r.drift = Drift{};
  r.uniformity = Uniformity{};
  r.flicker = Flicker{};
  r.correctability = 0;
  r.timing = Timing{};
  r.response = Response{};
  r.response->accuracy = Accuracy{};
  r.sharpness = Sharpness{};
  r.defects.stuckJudged = r.defects.noisyJudged = true;
  return r;
}

Result<std::string> readSmallFile(const std::string& path) {
  int error = 0;
  std::FILE* file = openRegularFile(path.c_str(), error);
  if (file == nullptr) return Error{"cannot read " + path + ": " + whyNotOpened(error)};
  const long long size = regularFileSize(file);
  std::string text;
  if (size > kMostBytes) {
    std::fclose(file);
    return Error{path + " is " + std::to_string(size) + " bytes; a limits file is at most " +
                 std::to_string(kMostBytes)};
  }
  text.resize(static_cast<std::size_t>(size));
  const bool read = std::fread(text.data(), 1, text.size(), file) == text.size();
  std::fclose(file);
  if (!read) return Error{"cannot read " + path};
  return text;
}

// The JSON of `text`, refused when it repeats a key in an object: which of
// the two counts would be a guess.
Result<Json> parseStrictly(const std::string& text, const std::string& path) {
  std::vector<std::set<std::string>> keys;
  std::string repeated;
  const Json::parser_callback_t callback = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) keys.emplace_back();
    if (event == Json::parse_event_t::object_end) keys.pop_back();
    if (event == Json::parse_event_t::key &&
        !keys.back().insert(parsed.get<std::string>()).second && repeated.empty()) {
      repeated = parsed.get<std::string>();
    }
    return true;
  };
  // The parser takes a NUL byte for the end of its input: text after one
  // would go unread, so the first NUL is where the file stops being JSON.
  const std::size_t nul = text.find('\0');
  const auto atNul = [&] {
    return Error{path + " is not JSON (at byte " + std::to_string(nul + 1) + ", a NUL byte)"};
  };
  try {
    Json json = Json::parse(text, callback);
    if (nul != std::string::npos) return atNul();
    if (!repeated.empty()) return Error{path + " gives \"" + repeated + "\" twice"};
    return json;
  } catch (const Json::parse_error& e) {
    if (nul != std::string::npos && e.byte > nul) return atNul();
    // The parser counts bytes from 1, and an end that comes too soon as the
    // byte after the last.
    return Error{path + " is not JSON (" +
                 (e.byte > text.size() ? "it ends too soon" : "at byte " + std::to_string(e.byte)) +
                 ")"};
  } catch (const Json::out_of_range&) {
    return Error{path + " holds a number beyond the numbers a double can hold"};
  }
}

Result<Limit> limitOf(const std::string& figure, const Json& bounds, const Json& skeleton,
                      const std::string& path) {
  const std::string where = path + ": \"" + figure + "\"";
  // The skeleton holds no null: a path that finds no number there names none.
  if (!figureAt(skeleton, figure)) return Error{where + " is not a number of the --json report"};
  if (!bounds.is_object() || bounds.empty()) {
    return Error{where + " takes an object of \"min\", \"max\" or both"};
  }
  Limit limit{.figure = figure, .min = std::nullopt, .max = std::nullopt};
  for (const auto& [key, bound] : bounds.items()) {
    if (key != "min" && key != "max") {
      return Error{where + ": \"" + key + "\" is neither \"min\" nor \"max\""};
    }
    if (!bound.is_number()) {
      return Error{where + ": \"" + key + "\" is not a number"};
    }
    (key == "min" ? limit.min : limit.max) = bound.get<double>();
  }
  if (limit.min && limit.max && *limit.min > *limit.max) {
    return Error{where + ": min " + number(*limit.min) + " is above max " + number(*limit.max)};
  }
  return limit;
}

}  // namespace

Result<std::vector<Limit>> readLimits(const std::string& path) {
  Result<LimitsFile> file = readLimitsFile(path);
  if (!file) return Error{file.error()};
  return std::move(file->limits);
}

Result<LimitsFile> readLimitsFile(const std::string& path) {
  const Result<std::string> text = readSmallFile(path);
  if (!text) return Error{text.error()};
  const Result<Json> json = parseStrictly(*text, path);
  if (!json) return Error{json.error()};
  if (!json->is_object()) return Error{path + " is not one JSON object"};
  if (json->empty()) return Error{path + " names no figure"};
  const Json skeleton = reportJson(everyPart(), Units{});
  std::vector<Limit> limits;
  for (const auto& [figure, bounds] : json->items()) {
    Result<Limit> limit = limitOf(figure, bounds, skeleton, path);
    if (!limit) return Error{limit.error()};
    limits.push_back(std::move(*limit));
  }
  return LimitsFile{*text, std::move(limits)};
}

Verdict judge(const std::vector<Limit>& limits, const Report& report, const Units& units) {
  const Json json = reportJson(report, units);
  std::vector<std::optional<double>> values;
  for (const Limit& limit : limits) values.push_back(figureAt(json, limit.figure));
  return verdictOf(limits, values);
}

}  // namespace thermal_frame
