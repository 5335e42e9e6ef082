#include "simulator/scene.h"

#include <algorithm>
#include <array>
#include <cmath>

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

// Worked out pixel by pixel; sceneTemperature reads the finished table.
std::int32_t computeTemperature(int x, int y) {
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
  if (x == kHotX && y == kHotY) t += kHotExcess;
  return static_cast<std::int32_t>(std::lround(t)) + noise(x, y);
}

double mugCover(int x, int y) {
  return box(x, y, 60, 86, 74, 107);
}

struct Scene {
  std::array<std::int32_t, kWidth * kHeight> pixels;
  std::array<float, kWidth * kHeight> mug;  // how much of each pixel the mug covers
};

// Built once, on first use: a frame is then a copy.
const Scene& scene() {
  static const Scene built = [] {
    Scene table{};
    for (int i = 0; i < kWidth * kHeight; ++i) {
      const int x = i % kWidth, y = i / kWidth;
      table.pixels[i] = x == kStuckX && y == kStuckY ? kStuckReading : computeTemperature(x, y);
      table.mug[i] = static_cast<float>(mugCover(x, y));
    }
    return table;
  }();
  return built;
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

}  // namespace

std::int32_t sceneTemperature(int x, int y) {
  return scene().pixels[y * kWidth + x];
}

void liveTemperatures(std::uint64_t index, double seconds, int noiseMk, std::int32_t* out) {
  const Scene& s = scene();
  if (index == 0) {
    std::copy(s.pixels.begin(), s.pixels.end(), out);
    return;
  }
  const auto& g = gaussians();
  // The housing warms the whole picture by up to half a degree; the mug
  // loses its heat over minutes.
  const double warming = 500 * (1 - std::exp(-seconds / 300));
  const double cooling = 1 - std::exp(-seconds / 600);
  const std::uint64_t base = index * static_cast<std::uint64_t>(kWidth * kHeight);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    if (i == kStuckY * kWidth + kStuckX) {
      out[i] = kStuckReading;
      continue;
    }
    const double mugLoss = s.mug[i] * (s.pixels[i] - 21000) * cooling;
    const double t = s.pixels[i] + warming - mugLoss + noiseMk * g[hash(base + i) & 4095];
    out[i] = static_cast<std::int32_t>(std::lround(t));
  }
}

std::uint16_t filteredRawOf(std::int32_t temperature) {
  return static_cast<std::uint16_t>((temperature + 273150) / 25);
}

std::uint16_t sceneFilteredRaw(int x, int y) {
  return filteredRawOf(sceneTemperature(x, y));
}

const std::int32_t* sceneFrame() {
  return scene().pixels.data();
}

}  // namespace sim
