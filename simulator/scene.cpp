#include "simulator/scene.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace sim {
namespace {

// How much of pixel (x, y) an ellipse covers, 0 to 1, with a soft edge of
// about a pixel and a half, as optics blur it.
double ellipse(int x, int y, double cx, double cy, double rx, double ry) {
  const double dx = (x - cx) / rx;
  const double dy = (y - cy) / ry;
  const double outside = (std::sqrt(dx * dx + dy * dy) - 1) * std::min(rx, ry);
  return std::clamp(0.5 - outside / 1.5, 0.0, 1.0);
}

double box(int x, int y, double x0, double y0, double x1, double y1) {
  const double outside = std::max({x0 - x, x - x1, y0 - y, y - y1});
  return std::clamp(0.5 - outside / 1.5, 0.0, 1.0);
}

double mix(double under, double over, double cover) {
  return under + (over - under) * cover;
}

// Fixed per pixel, so every frame of the scene is the same.
std::int32_t noise(int x, int y) {
  std::uint32_t h =
      static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<std::int32_t>(h % 101) - 50;
}

// The room, worked out pixel by pixel; the still frame reads the finished
// table.
std::int32_t roomTemperature(int x, int y) {
  // Wall: warm air collects under the ceiling.
  double t = 21000 + (kHeight - 1 - y) * 10 + x * 2;
  // Window: a frame, and glass that is coldest at the bottom.
  t = mix(t, 15000, box(x, y, 6, 8, 49, 51));
  t = mix(t, 6000 + (49 - y) * 60, box(x, y, 9, 11, 46, 48));
  // Radiator under the window, its fins a little cooler than its pipes.
  t = mix(t, x % 4 < 2 ? 45000 : 41000, box(x, y, 9, 62, 46, 76));
  // Person: clothed body, then a head whose face is warmest at its middle.
  const double body = ellipse(x, y, 112, 92, 27, 33);
  t = mix(t, 30500 + 700 * (1 - std::abs(x - 112) / 27.0), body);
  const double head = ellipse(x, y, 112, 40, 12, 15);
  const double fx = (x - 112) / 12.0, fy = (y - 43) / 15.0;
  const double face = 1 - std::min(1.0, std::sqrt(fx * fx + fy * fy));
  t = mix(t, y < 30 ? 30500 : 33000 + 2000 * face, head);
  // Table edge, and a hot mug on it, cooling towards its rim.
  t = mix(t, 20000, box(x, y, 0, 108, 159, 119));
  t = mix(t, 62000 - (96 - y) * 150, box(x, y, 60, 86, 74, 107));
  return static_cast<std::int32_t>(std::lround(t)) + noise(x, y);
}

double mugCover(int x, int y) {
  return box(x, y, 60, 86, 74, 107);
}

// Standard normal samples, drawn once from a fixed seed (Box-Muller over a
// 64-bit LCG): the same noise on every run and every platform.
const std::array<float, 4096>& gaussians() {
  static const auto table = [] {
    std::array<float, 4096> g{};
    std::uint64_t state = 0x2545f4914f6cdd1dULL;
    const auto uniform = [&state] {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    };
    for (std::size_t i = 0; i < g.size(); i += 2) {
      const double r = std::sqrt(-2 * std::log(uniform())), a = 6.283185307179586 * uniform();
      g[i] = static_cast<float>(r * std::cos(a));
      g[i + 1] = static_cast<float>(r * std::sin(a));
    }
    return g;
  }();
  return table;
}

std::uint32_t hash(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  return static_cast<std::uint32_t>(x >> 32);
}

// Separate draws from the Gaussian table, so that no pattern repeats another
// or the temporal noise (whose draws are numbered index * pixels + i, far
// below the top two bytes; the second from the top holds a live frame's seed).
enum Draw : std::uint64_t {
  kPixelPattern = 1,
  kColumnPattern,
  kRowPattern,
  kColumnFlicker,
  kRowFlicker,
  kGains,
  kOffsets,
};

double gaussian(Draw draw, std::uint64_t n) {
  return gaussians()[hash(static_cast<std::uint64_t>(draw) << 56 | n) & 4095];
}

// Zero mean and a standard deviation of exactly `mk`: a bench that measures
// 160 columns or 120 rows must find the figure it was given, not that figure
// give or take the luck of so few draws (several per cent either way), and
// one pattern's mean must not show up as a shift of the whole picture.
void normalise(double* values, int count, int mk) {
  double mean = 0;
  for (int i = 0; i < count; ++i) mean += values[i];
  mean /= count;
  double squares = 0;
  for (int i = 0; i < count; ++i) {
    values[i] -= mean;
    squares += values[i] * values[i];
  }
  const double deviation = std::sqrt(squares / count);
  const double scale = deviation > 0 ? mk / deviation : 0;
  for (int i = 0; i < count; ++i) values[i] *= scale;
}

// Offsets of the `count` columns or rows of frame `index` (0 for a fixed
// pattern): Gaussian, zero mean, standard deviation exactly `mk`.
template <std::size_t count>
std::array<double, count> lineOffsets(Draw draw, std::uint64_t index, int mk,
                                      std::uint64_t seed = 0) {
  std::array<double, count> offsets{};
  if (mk == 0) return offsets;
  for (std::size_t k = 0; k < count; ++k) {
    offsets[k] = gaussian(draw, seed << 48 | (index * count + k));
  }
  normalise(offsets.data(), static_cast<int>(count), mk);
  return offsets;
}

constexpr int kPixels = kWidth * kHeight;

// A fixed offset per pixel with no column or row pattern in it (every row and
// every column of it averages zero), so that the per-pixel figure and the
// column and row profiles of a bench each see only their own key.
void addPixelPattern(std::array<double, kPixels>& offset, int mk) {
  if (mk == 0) return;
  std::array<double, kPixels> pattern;
  for (int i = 0; i < kPixels; ++i) pattern[i] = gaussian(kPixelPattern, i);
  std::array<double, kWidth> columnMean{};
  std::array<double, kHeight> rowMean{};
  double mean = 0;
  for (int i = 0; i < kPixels; ++i) {
    columnMean[i % kWidth] += pattern[i] / kHeight;
    rowMean[i / kWidth] += pattern[i] / kWidth;
    mean += pattern[i] / kPixels;
  }
  for (int i = 0; i < kPixels; ++i) {
    pattern[i] -= columnMean[i % kWidth] + rowMean[i / kWidth] - mean;
  }
  normalise(pattern.data(), kPixels, mk);
  for (int i = 0; i < kPixels; ++i) offset[i] += pattern[i];
}

int at(int x, int y) {
  return y * kWidth + x;
}

void addFaults(std::array<double, kPixels>& offset) {
  offset[at(kHotX, kHotY)] += kHotExcess;
  offset[at(kColdX, kColdY)] -= kColdDeficit;
  for (int dy = 0; dy < kClusterSize; ++dy) {
    for (int dx = 0; dx < kClusterSize; ++dx) {
      offset[at(kClusterX + dx, kClusterY + dy)] += kClusterExcess;
    }
  }
  for (int y = 0; y < kHeight; ++y) offset[at(kColdColumn, y)] -= kColumnDeficit;
}

struct Scene {
  std::array<std::int32_t, kPixels> seen;   // what the sensor looks at
  std::array<float, kPixels> mug;           // how much of each pixel the mug covers
  std::array<double, kPixels> offset;       // the sensor's own: fixed patterns and faults
  std::array<std::int32_t, kPixels> still;  // frame 0: what it sees plus its offsets
  int stuck = -1, noisy = -1;               // faulty pixels; -1 when the faults are off
};

constexpr double kPi = 3.14159265358979323846;

// The normal distribution function and its first two integrals.
double normalCdf(double t) {
  return 0.5 * std::erfc(-t / std::sqrt(2.0));
}
double onceIntegrated(double t) {
  return t * normalCdf(t) + std::exp(-t * t / 2) / std::sqrt(2 * kPi);
}
double twiceIntegrated(double t) {
  return ((t * t + 1) * normalCdf(t) + t * std::exp(-t * t / 2) / std::sqrt(2 * kPi)) / 2;
}

// How much of the pixel (x, y), over its square, the edge's hot side covers:
// the step blurred by the lens and integrated over the pixel's area, in
// closed form. Along the edge's normal (a, b) the blurred step is the
// normal distribution function of the distance over the blur.
double edgeCover(int x, int y, const View& view) {
  constexpr double kSharpest = 1e-6;  // a blur of none, as a step within the pixel
  const double sigma = std::max(view.blurPixels, kSharpest);
  const double theta = view.edgeDegrees * kPi / 180;
  const double a = std::cos(theta) / sigma, b = -std::sin(theta) / sigma;
  const double e = -(a * (kWidth - 1) / 2.0 + b * (kHeight - 1) / 2.0);
  const double centre = a * x + b * y + e, reach = (std::abs(a) + std::abs(b)) / 2;
  if (centre - reach > 9) return 1;
  if (centre + reach < -9) return 0;
  // Along one axis alone when the edge lies along the other.
  constexpr double kAlong = 1e-9;
  if (std::abs(b) < kAlong) {
    return (onceIntegrated(centre + a / 2) - onceIntegrated(centre - a / 2)) / a;
  }
  if (std::abs(a) < kAlong) {
    return (onceIntegrated(centre + b / 2) - onceIntegrated(centre - b / 2)) / b;
  }
  const double p = a / 2, q = b / 2;
  const double cover = (twiceIntegrated(centre + p + q) - twiceIntegrated(centre - p + q) -
                        twiceIntegrated(centre + p - q) + twiceIntegrated(centre - p - q)) /
                       (a * b);
  return std::clamp(cover, 0.0, 1.0);
}

std::int32_t seenOf(int x, int y, const View& view) {
  switch (view.target) {
    case Target::room:
      return roomTemperature(x, y);
    case Target::flat:
      return view.flatMk;
    case Target::edge:
      break;
  }
  return static_cast<std::int32_t>(
      std::lround(kEdgeColdMk + (kEdgeHotMk - kEdgeColdMk) * edgeCover(x, y, view)));
}

void build(Scene& s, const View& view) {
  const bool room = view.target == Target::room;
  for (int i = 0; i < kPixels; ++i) {
    const int x = i % kWidth, y = i / kWidth;
    s.seen[i] = seenOf(x, y, view);
    s.mug[i] = room ? static_cast<float>(mugCover(x, y)) : 0.0f;
  }
  s.offset.fill(0);
  addPixelPattern(s.offset, view.fpnPixelMk);
  const auto columns = lineOffsets<kWidth>(kColumnPattern, 0, view.fpnColumnMk);
  const auto rows = lineOffsets<kHeight>(kRowPattern, 0, view.fpnRowMk);
  for (int i = 0; i < kPixels; ++i) s.offset[i] += columns[i % kWidth] + rows[i / kWidth];
  if (view.faults) {
    addFaults(s.offset);
    s.stuck = at(kStuckX, kStuckY);
    s.noisy = at(kNoisyX, kNoisyY);
  }
  for (int i = 0; i < kPixels; ++i) {
    s.still[i] = i == s.stuck ? kStuckReading
                              : static_cast<std::int32_t>(std::lround(s.seen[i] + s.offset[i]));
  }
}

// Built once per view, on first use: a frame is then a copy. A process of the
// simulated SDK only ever asks for its script's view, a test for a few more.
// Never destroyed: the clock's thread may still read a frame as a program
// ends without calling Stop.
const Scene& scene(const View& view) {
  struct Built {
    View view;
    Scene scene;
    const Built* next;
  };
  static std::atomic<const Built*> built{nullptr};
  const auto find = [&view]() -> const Scene* {
    for (const Built* b = built.load(std::memory_order_acquire); b != nullptr; b = b->next) {
      if (b->view == view) return &b->scene;
    }
    return nullptr;
  };
  if (const Scene* known = find()) return *known;
  static std::mutex& building = *new std::mutex;
  const std::lock_guard lock(building);
  if (const Scene* known = find()) return *known;
  auto* fresh = new Built{view, {}, built.load(std::memory_order_relaxed)};
  build(fresh->scene, view);
  built.store(fresh, std::memory_order_release);
  return fresh->scene;
}

}  // namespace

std::int32_t sceneTemperature(int x, int y, const View& view) {
  return scene(view).still[at(x, y)];
}

void liveTemperatures(std::uint64_t index, double seconds, int noiseMk, int seed, const View& view,
                      std::int32_t* out) {
  const Scene& s = scene(view);
  if (index == 0) {
    std::copy(s.still.begin(), s.still.end(), out);
    return;
  }
  const auto& g = gaussians();
  // In the room the housing warms the whole picture by up to half a degree
  // and the mug loses its heat over minutes; a blackbody holds still.
  const bool room = view.target == Target::room;
  const double warming = room ? 500 * (1 - std::exp(-seconds / 300)) : 0;
  const double cooling = room ? 1 - std::exp(-seconds / 600) : 0;
  const auto drawn = static_cast<std::uint64_t>(seed) & 0xff;  // below the draws' byte
  const auto columns = lineOffsets<kWidth>(kColumnFlicker, index, view.flickerColumnMk, drawn);
  const auto rows = lineOffsets<kHeight>(kRowFlicker, index, view.flickerRowMk, drawn);
  const std::uint64_t base = drawn << 48 | index * static_cast<std::uint64_t>(kPixels);
  for (int i = 0; i < kPixels; ++i) {
    if (i == s.stuck) {
      out[i] = kStuckReading;
      continue;
    }
    const double mugLoss = s.mug[i] * (s.seen[i] - 21000) * cooling;
    const int deviation = i == s.noisy ? kNoisyGain * noiseMk : noiseMk;
    const double t = s.seen[i] + s.offset[i] + warming - mugLoss + columns[i % kWidth] +
                     rows[i / kWidth] + deviation * g[hash(base + i) & 4095];
    out[i] = static_cast<std::int32_t>(std::lround(t));
  }
}

namespace {

// Each pixel's gain and offset, fixed for a view's spreads: Gaussian, with
// exactly the standard deviations asked for.
struct Response {
  std::array<double, kPixels> gain, offset;
};

const Response& response(int gainPercent, int offsetCounts) {
  static std::mutex mutex;
  static std::map<std::pair<int, int>, std::unique_ptr<Response>> made;
  const std::lock_guard lock(mutex);
  auto& r = made[{gainPercent, offsetCounts}];
  if (!r) {
    r = std::make_unique<Response>();
    for (int i = 0; i < kPixels; ++i) {
      r->gain[i] = gaussian(kGains, static_cast<std::uint64_t>(i));
      r->offset[i] = gaussian(kOffsets, static_cast<std::uint64_t>(i));
    }
    normalise(r->gain.data(), kPixels, 1000 * gainPercent);
    normalise(r->offset.data(), kPixels, offsetCounts);
    for (double& g : r->gain) g = 1 + g / 100000;
  }
  return *r;
}

}  // namespace

std::uint16_t filteredRawOf(std::int32_t temperature, int pixel, const View& view) {
  const double counts = (temperature + 273150) / 25.0;
  if (view.gainSpreadPercent == 0 && view.offsetSpreadCounts == 0) {
    return static_cast<std::uint16_t>((temperature + 273150) / 25);
  }
  const Response& r = response(view.gainSpreadPercent, view.offsetSpreadCounts);
  const double raw = r.gain[pixel] * counts + r.offset[pixel];
  return static_cast<std::uint16_t>(std::clamp(std::floor(raw), 0.0, 65535.0));
}

std::uint16_t sceneFilteredRaw(int x, int y, const View& view) {
  return filteredRawOf(sceneTemperature(x, y, view), y * kWidth + x, view);
}

const std::int32_t* sceneFrame(const View& view) {
  return scene(view).still.data();
}

}  // namespace sim
