/*
 * Turns the THERMAL_SIM text into the Script that the simulated camera follows. The text is a run
 * of KEY=VALUE entries separated by spaces, tabs or newlines, applied in order on top of the
 * healthy camera. Each entry's key is looked up in the keys() table, and that row's setter changes
 * the Script. The first bad entry throws a Refusal, which parseScript turns into an unopened
 * camera carrying the message and the list of keys. script() parses once, on first use, and
 * reportRefusal prints that message to stderr once at most.
 */
#include "simulator/script.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace sim {
namespace {

// Why an entry was refused; thrown within parsing only, caught by parseScript.
struct Refusal {
  // The reason alone; parseScript adds the entry and the list of keys around it.
  std::string why;
};

// Parses a copy, so that strtoll gets a terminated string. It refuses empty text, any trailing
// character ("12x" stops at 'x'), overflow (errno set) and anything outside low..high. For
// example, noise=-5 gives "noise takes 0 to 100000, not '-5'".
long long number(std::string_view text, long long low, long long high, std::string_view what) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(copy.c_str(), &end, 10);
  if (copy.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
    throw Refusal{std::string(what) + " takes " + std::to_string(low) + " to " +
                  std::to_string(high) + ", not '" + copy + "'"};
  }
  return value;
}

// A decimal number within its bounds, for the keys that take a fraction.
double decimal(std::string_view text, double low, double high, std::string_view what) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  // The negated range test also refuses "nan", because every comparison with NaN is false. The
  // message prints the bounds cut to whole numbers.
  if (copy.empty() || *end != '\0' || errno != 0 || !(value >= low && value <= high)) {
    throw Refusal{std::string(what) + " takes a number from " + std::to_string(int(low)) + " to " +
                  std::to_string(int(high)) + ", not '" + copy + "'"};
  }
  return value;
}

// The edge target's angle, in degrees, and the lens's blur, in pixels.
constexpr double kMostEdgeDegrees = 180, kMostBlur = 10;

// Bounds for values that are later cast to std::int32_t, so the cast can't overflow.
constexpr long long kInt32Low = INT32_MIN, kInt32High = INT32_MAX;
// A flat target's temperatures, in milli-degrees Celsius.
constexpr long long kColdestMk = -273150, kHottestMk = 1'000'000;

// The three words come first; any other text must be a whole number and makes the base a constant
// of that value.
void setBase(Fill& fill, std::string_view base) {
  if (base == "none") {
    fill.base = Base::none;
  } else if (base == "scene") {
    fill.base = Base::scene;
  } else if (base == "ramp") {
    fill.base = Base::ramp;
  } else {
    fill.base = Base::constant;
    fill.value = static_cast<std::int32_t>(number(base, kInt32Low, kInt32High, "FILL's base"));
  }
}

// "RC:BASE[,POS=VALUE...]"
Fill parseFill(std::string_view text) {
  // For example, "0:scene,3=100,7=-2" gives RC 0, the scene base and overrides at positions 3 and
  // 7. The first item is "scene", and the last item is the rest of the text, because find returned
  // npos. A trailing comma leaves an empty item, which has no '=' and is refused.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) throw Refusal{"expected RC:FILL"};
  Fill fill;
  fill.rc = static_cast<std::int32_t>(number(text.substr(0, colon), kInt32Low, kInt32High, "RC"));
  std::string_view rest = text.substr(colon + 1);
  for (bool first = true;; first = false) {
    const auto comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    if (first) {
      setBase(fill, item);
    } else {
      const auto equals = item.find('=');
      if (equals == std::string_view::npos) throw Refusal{"expected POS=VALUE"};
      // Checked before writing, so position and overrideValue are never written past kMaxOverrides
      // entries.
      if (fill.overrides == kMaxOverrides) {
        throw Refusal{"at most " + std::to_string(kMaxOverrides) + " overrides"};
      }
      fill.position[fill.overrides] =
          static_cast<int>(number(item.substr(0, equals), 0, kCapacity - 1, "POS"));
      fill.overrideValue[fill.overrides] = static_cast<std::int32_t>(
          number(item.substr(equals + 1), kInt32Low, kInt32High, "VALUE"));
      ++fill.overrides;
    }
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return fill;
}

// Temperature channel 0 and filtered raw channels 0 and 1 answer from the scene. Every other
// channel keeps its default Fill.
void healthyChannels(Script& s) {
  s.temp[0] = Fill{1, Base::scene};
  s.fraw[0] = Fill{1, Base::scene};
  s.fraw[1] = Fill{1, Base::scene};
}

// The one channel a "temp.C" or "fraw.C" key names.
int channelOf(std::string_view key) {
  // Skips "temp." or "fraw.", both five characters long. keyNamed has already matched the name's
  // length, so one character is left: "temp.3" gives 3.
  return static_cast<int>(number(key.substr(5), 0, kChannels - 1, "C"));
}

using S = Script&;
using V = std::string_view;

}  // namespace

// One row per key, built once. A row with setNumber gets its value checked against low..high by
// apply. A row without one parses the text in setText and returns false for a value it doesn't
// take. Here low and high serve only the help text.
const std::vector<Key>& keys() {
  static const std::vector<Key> table = {
      {"start", "N", kInt32Low, kInt32High, "", "1", "the result of `Start`",
       [](S s, long long n) { s.startResult = static_cast<std::int32_t>(n); }},
      {"fps", "N", 0, 10000, "", "25",
       "frames per second of the camera's own clock: each is a new frame, which the data calls "
       "return from then on",
       [](S s, long long n) { s.fps = static_cast<int>(n); }},
      {"jitter", "US", 0, 1'000'000, "", "0",
       "each frame of the clock comes up to US microseconds early or late, the same way on every "
       "run",
       [](S s, long long n) { s.jitterUs = static_cast<int>(n); }},
      {"stall_after", "N", 0, 1'000'000'000, "", "never",
       "the clock delivers N frames, then none: a stream that stalls",
       [](S s, long long n) { s.stallAfter = n; }},
      {"noise", "MK", 0, 100'000, "", "40",
       "temporal noise of each new frame, standard deviation in mK",
       [](S s, long long n) { s.noiseMk = static_cast<int>(n); }},
      {"seed", "N", 0, 255, "", "0",
       "which draws the temporal noise and the flicker take: two runs with different seeds have "
       "independent noise, as two recordings of a real camera have",
       [](S s, long long n) { s.seed = static_cast<int>(n); }},
      {"start_frames", "N", 0, 1'000'000'000, "", "0",
       "frames announced inside `Start`, split over `start_threads`; `Start` returns only once "
       "all were announced",
       [](S s, long long n) { s.startFrames = n; }},
      {"start_threads", "T", 1, 64, "", "1", "threads that announce `start_frames`",
       [](S s, long long n) { s.startThreads = static_cast<int>(n); }},
      {"stream_frames", "N", 0, 1'000'000'000, "", "0",
       "frames announced at full speed right after `Start` returns, split over "
       "`stream_threads` (these two announce the current frame again: they test counting)",
       [](S s, long long n) { s.streamFrames = n; }},
      {"stream_threads", "T", 1, 64, "", "1", "threads that announce `stream_frames`",
       [](S s, long long n) { s.streamThreads = static_cast<int>(n); }},
      {"markers", "N", 0, 1, "", "0",
       "1: raw lines on the stdout descriptor, past any C library buffer: `<sim:start>` as "
       "`Start` is entered, `<sim:streaming>` 1000 ms after `Start` returned",
       [](S s, long long n) { s.markers = n == 1; }},
      {"extent", "N", 1, kCapacity, "", "19200", "samples each data call writes",
       [](S s, long long n) { s.extent = static_cast<int>(n); }},
      {"channels", "off", 0, 0, "off", "the healthy camera's",
       "every channel answers 0 and writes nothing unless scripted", nullptr,
       [](S s, V, V value) {
         // Entries apply in order, so channels=off clears any temp.C or fraw.C given before it and
         // keeps those given after.
         if (value != "off") return false;
         for (int c = 0; c < kChannels; ++c) s.temp[c] = s.fraw[c] = Fill{};
         return true;
       }},
      {"temp.C", "RC:FILL", 0, kChannels - 1, "C", "the healthy camera's",
       "`MAG_GetTemperatureData_Raw` on channel C returns RC and writes FILL", nullptr,
       [](S s, V key, V value) {
         // Both channelOf and parseFill may throw a Refusal, which stops the whole script.
         s.temp[channelOf(key)] = parseFill(value);
         return true;
       }},
      {"fraw.C", "RC:FILL", 0, kChannels - 1, "C", "the healthy camera's",
       "`MAG_GetFilteredRaw` likewise", nullptr,
       [](S s, V key, V value) {
         s.fraw[channelOf(key)] = parseFill(value);
         return true;
       }},
      {"scene", "SCENE", kColdestMk, kHottestMk,
       "room, edge:DEGREES with DEGREES -180 to 180, or flat:MK with MK", "room",
       "what the camera looks at: the room scene; a slanted edge, a hot half-plane (40 C) "
       "beside a cold one (20 C) along a line through the centre DEGREES anticlockwise from the "
       "vertical (`edge:5`: the hot side on the right, `edge:95`: above), blurred by `blur`; or "
       "a blackbody with every pixel at MK milli-degrees Celsius (`flat:30000` is 30 C). The "
       "edge and the blackbody have no objects, no cooling mug, no warming housing",
       nullptr,
       [](S s, V, V value) {
         // Switching target leaves the other target's fields as earlier entries set them.
         if (value == "room") {
           s.view.target = Target::room;
         } else if (value.starts_with("edge:")) {
           s.view.target = Target::edge;
           // decimal allows a fraction here, e.g. edge:5.5.
           s.view.edgeDegrees =
               decimal(value.substr(5), -kMostEdgeDegrees, kMostEdgeDegrees, "DEGREES");
         } else if (value.starts_with("flat:")) {
           s.view.target = Target::flat;
           s.view.flatMk =
               static_cast<std::int32_t>(number(value.substr(5), kColdestMk, kHottestMk, "MK"));
         } else {
           return false;
         }
         return true;
       }},
      {"blur", "SIGMA", 0, static_cast<long long>(kMostBlur), "a number of pixels from", "0",
       "the lens on the edge target: its step blurred by a Gaussian of standard deviation SIGMA "
       "pixels (a fraction allowed), then integrated over each pixel's square",
       nullptr,
       [](S s, V, V value) {
         s.view.blurPixels = decimal(value, 0, kMostBlur, "blur");
         return true;
       }},
      {"fpn_pixel", "MK", 0, 100'000, "", "0",
       "a fixed offset per pixel, standard deviation MK; every row and column of it averages "
       "zero, so it shows in neither profile",
       [](S s, long long n) { s.view.fpnPixelMk = static_cast<int>(n); }},
      {"fpn_column", "MK", 0, 100'000, "", "0", "a fixed offset per column, standard deviation MK",
       [](S s, long long n) { s.view.fpnColumnMk = static_cast<int>(n); }},
      {"fpn_row", "MK", 0, 100'000, "", "0", "a fixed offset per row, standard deviation MK",
       [](S s, long long n) { s.view.fpnRowMk = static_cast<int>(n); }},
      {"flicker_column", "MK", 0, 100'000, "", "0",
       "an offset per column drawn afresh for each live frame (the same for the same frame on "
       "every run), standard deviation MK",
       [](S s, long long n) { s.view.flickerColumnMk = static_cast<int>(n); }},
      {"flicker_row", "MK", 0, 100'000, "", "0", "the same per row",
       [](S s, long long n) { s.view.flickerRowMk = static_cast<int>(n); }},
      {"faults", "WORD", 0, 0, "on or off", "on", "the faults below, or none of them", nullptr,
       [](S s, V, V value) {
         // Refuses any other word rather than treating it as off.
         if (value != "on" && value != "off") return false;
         s.view.faults = value == "on";
         return true;
       }},
      {"gain_spread", "PERCENT", 0, 50, "", "0",
       "each pixel's fixed gain in its filtered raw counts, around 1 with this standard "
       "deviation; the temperature channel stays corrected",
       [](S s, long long n) { s.view.gainSpreadPercent = static_cast<int>(n); }},
      {"offset_spread", "COUNTS", 0, 10'000, "", "0", "each pixel's fixed offset there, around 0",
       [](S s, long long n) { s.view.offsetSpreadCounts = static_cast<int>(n); }},
  };
  return table;
}

// fps gives "0 to 10000"; faults, whose low equals high, gives "on or off"; blur gives "a number
// of pixels from 0 to 10".
std::string valuesOf(const Key& key) {
  const std::string bounds = std::to_string(key.low) + " to " + std::to_string(key.high);
  if (key.values.empty()) return bounds;
  // Words alone for a choice; words, then the bounds, for a number within a value.
  return std::string(key.values) + (key.high > key.low ? " " + bounds : "");
}

namespace {

// Every key's name, form and allowed values, for the refusal message.
std::string keyList() {
  std::string list;
  for (const Key& key : keys()) {
    if (!list.empty()) list += ", ";
    list += std::string(key.name) + "=" + std::string(key.form) + " (" + valuesOf(key) + ")";
  }
  return list;
}

// The row that `name` stands for: "temp.3" for "temp.C".
const Key* keyNamed(std::string_view name) {
  // Exact names match first. A ".C" row matches a name of the same length that shares its text up
  // to the dot: "fraw.1" matches, but "temp.12" doesn't (too long). "temp.x" matches, and
  // channelOf then refuses it.
  for (const Key& key : keys()) {
    if (key.name == name) return &key;
    if (key.name.ends_with(".C") && name.size() == key.name.size() &&
        name.starts_with(key.name.substr(0, key.name.size() - 1))) {
      return &key;
    }
  }
  return nullptr;
}

void apply(Script& s, std::string_view entry) {
  // Split at the first '=', so the value may hold more, as in temp.0=1:scene,3=100.
  const auto equals = entry.find('=');
  if (equals == std::string_view::npos) throw Refusal{"expected KEY=VALUE"};
  const std::string_view name = entry.substr(0, equals);
  const std::string_view value = entry.substr(equals + 1);
  const Key* key = keyNamed(name);
  if (key == nullptr) throw Refusal{"no key " + std::string(name)};
  // A number row gets its bounds checked here; a text row that returns false is refused with its
  // allowed values.
  if (key->setNumber != nullptr) {
    key->setNumber(s, number(value, key->low, key->high, name));
  } else if (!key->setText(s, name, value)) {
    throw Refusal{std::string(name) + " takes " + valuesOf(*key) + ", not '" + std::string(value) +
                  "'"};
  }
}

// A camera that can't be opened: Start fails, no frame comes, no channel
// answers.
Script unopened() {
  // Start returns 0 and the clock gives no frames; channels keep their default Fill.
  Script s;
  s.startResult = 0;
  s.fps = 0;
  return s;
}

}  // namespace

// Null text reads as empty, so an unset variable gives the healthy camera.
Script parseScript(const char* text) {
  Script s;
  healthyChannels(s);
  std::string_view rest = text ? text : "";
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(" \t\n");
    // Only separators are left, so there is no further entry.
    if (start == std::string_view::npos) break;
    rest = rest.substr(start);
    const auto end = rest.find_first_of(" \t\n");
    const std::string_view entry = rest.substr(0, end);
    try {
      apply(s, entry);
    } catch (const Refusal& refusal) {
      // One bad entry discards every entry before it; the camera then can't be opened.
      Script refused = unopened();
      refused.refusal = "bad THERMAL_SIM entry '" + std::string(entry) + "': " + refusal.why +
                        "; the keys: " + keyList();
      return refused;
    }
    // With no separator after it, the entry ran to the end of the text.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  }
  return s;
}

const Script& script() {
  // The environment is read at the first call only; later changes to it aren't seen. Static
  // initialisation runs this once even if several threads race.
  static const Script s = [] {
    Script read = parseScript(std::getenv("THERMAL_SIM"));
    read.logPath = std::getenv("THERMAL_SIM_LOG");
    return read;
  }();
  return s;
}

void reportRefusal() {
  static std::atomic<bool> reported{false};
  const Script& s = script();
  // With no refusal the flag stays unset. exchange lets one caller alone, of any number of
  // threads, print.
  if (s.refusal.empty() || reported.exchange(true)) return;
  std::fprintf(stderr, "thermal-sim: %s\n", s.refusal.c_str());
  // Flushed at once, so the message shows even if the process ends soon after.
  std::fflush(stderr);
}

}  // namespace sim
