#include "simulator/script.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace sim {
namespace {

[[noreturn]] void reject(std::string_view entry, const char* why) {
  std::fprintf(stderr, "thermal-sim: bad THERMAL_SIM entry '%.*s': %s\n",
               static_cast<int>(entry.size()), entry.data(), why);
  std::abort();
}

long long number(std::string_view text, std::string_view entry, long long low, long long high) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(copy.c_str(), &end, 10);
  if (copy.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
    reject(entry, "number out of range");
  }
  return value;
}

void setBase(Fill& fill, std::string_view base, std::string_view entry) {
  if (base == "none") {
    fill.base = Base::none;
  } else if (base == "scene") {
    fill.base = Base::scene;
  } else if (base == "ramp") {
    fill.base = Base::ramp;
  } else {
    fill.base = Base::constant;
    fill.value = static_cast<std::int32_t>(number(base, entry, INT32_MIN, INT32_MAX));
  }
}

// "RC:BASE[,POS=VALUE...]"
Fill parseFill(std::string_view text, std::string_view entry) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) reject(entry, "expected RC:FILL");
  Fill fill;
  fill.rc = static_cast<std::int32_t>(number(text.substr(0, colon), entry, INT32_MIN, INT32_MAX));
  std::string_view rest = text.substr(colon + 1);
  for (bool first = true;; first = false) {
    const auto comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    if (first) {
      setBase(fill, item, entry);
    } else {
      const auto equals = item.find('=');
      if (equals == std::string_view::npos) reject(entry, "expected POS=VALUE");
      if (fill.overrides == kMaxOverrides) reject(entry, "too many overrides");
      fill.position[fill.overrides] =
          static_cast<int>(number(item.substr(0, equals), entry, 0, kCapacity - 1));
      fill.overrideValue[fill.overrides] =
          static_cast<std::int32_t>(number(item.substr(equals + 1), entry, INT32_MIN, INT32_MAX));
      ++fill.overrides;
    }
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return fill;
}

void healthyChannels(Script& s) {
  s.temp[0] = Fill{1, Base::scene};
  s.fraw[0] = Fill{1, Base::scene};
  s.fraw[1] = Fill{1, Base::scene};
}

void apply(Script& s, std::string_view entry) {
  const auto equals = entry.find('=');
  if (equals == std::string_view::npos) reject(entry, "expected KEY=VALUE");
  const std::string_view key = entry.substr(0, equals);
  const std::string_view value = entry.substr(equals + 1);
  if (key == "start") {
    s.startResult = static_cast<std::int32_t>(number(value, entry, INT32_MIN, INT32_MAX));
  } else if (key == "fps") {
    s.fps = static_cast<int>(number(value, entry, 0, 10000));
  } else if (key == "jitter") {
    s.jitterUs = static_cast<int>(number(value, entry, 0, 1'000'000));
  } else if (key == "stall_after") {
    s.stallAfter = number(value, entry, 0, 1'000'000'000);
  } else if (key == "noise") {
    s.noiseMk = static_cast<int>(number(value, entry, 0, 100'000));
  } else if (key == "seed") {
    s.seed = static_cast<int>(number(value, entry, 0, 255));
  } else if (key == "start_frames") {
    s.startFrames = number(value, entry, 0, 1'000'000'000);
  } else if (key == "start_threads") {
    s.startThreads = static_cast<int>(number(value, entry, 1, 64));
  } else if (key == "stream_frames") {
    s.streamFrames = number(value, entry, 0, 1'000'000'000);
  } else if (key == "stream_threads") {
    s.streamThreads = static_cast<int>(number(value, entry, 1, 64));
  } else if (key == "markers") {
    s.markers = number(value, entry, 0, 1) == 1;
  } else if (key == "extent") {
    s.extent = static_cast<int>(number(value, entry, 1, kCapacity));
  } else if (key == "scene") {
    if (value == "room") {
      s.view.target = Target::room;
    } else if (value.starts_with("flat:")) {
      s.view.target = Target::flat;
      s.view.flatMk = static_cast<std::int32_t>(number(value.substr(5), entry, -273150, 1'000'000));
    } else {
      reject(entry, "expected room or flat:MK");
    }
  } else if (key == "fpn_pixel") {
    s.view.fpnPixelMk = static_cast<int>(number(value, entry, 0, 100'000));
  } else if (key == "fpn_column") {
    s.view.fpnColumnMk = static_cast<int>(number(value, entry, 0, 100'000));
  } else if (key == "fpn_row") {
    s.view.fpnRowMk = static_cast<int>(number(value, entry, 0, 100'000));
  } else if (key == "flicker_column") {
    s.view.flickerColumnMk = static_cast<int>(number(value, entry, 0, 100'000));
  } else if (key == "flicker_row") {
    s.view.flickerRowMk = static_cast<int>(number(value, entry, 0, 100'000));
  } else if (key == "gain_spread") {
    s.view.gainSpreadPercent = static_cast<int>(number(value, entry, 0, 50));
  } else if (key == "offset_spread") {
    s.view.offsetSpreadCounts = static_cast<int>(number(value, entry, 0, 10'000));
  } else if (key == "faults") {
    if (value != "on" && value != "off") reject(entry, "expected on or off");
    s.view.faults = value == "on";
  } else if (key == "channels") {
    if (value != "off") reject(entry, "only channels=off is known");
    for (int c = 0; c < kChannels; ++c) s.temp[c] = s.fraw[c] = Fill{};
  } else if (key.size() == 6 && (key.starts_with("temp.") || key.starts_with("fraw.")) &&
             key[5] >= '0' && key[5] < '0' + kChannels) {
    Fill* table = key[0] == 't' ? s.temp : s.fraw;
    table[key[5] - '0'] = parseFill(value, entry);
  } else {
    reject(entry, "unknown key");
  }
}

}  // namespace

Script parseScript(const char* text) {
  Script s;
  healthyChannels(s);
  std::string_view rest = text ? text : "";
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(" \t\n");
    if (start == std::string_view::npos) break;
    rest = rest.substr(start);
    const auto end = rest.find_first_of(" \t\n");
    apply(s, rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  }
  return s;
}

const Script& script() {
  static const Script s = [] {
    Script read = parseScript(std::getenv("THERMAL_SIM"));
    read.logPath = std::getenv("THERMAL_SIM_LOG");
    return read;
  }();
  return s;
}

}  // namespace sim
