#include "simulator/scene.h"

#include <array>

namespace sim {
namespace {

bool insideEllipse(int x, int y, int cx, int cy, int rx, int ry) {
  const long dx = x - cx;
  const long dy = y - cy;
  return dx * dx * ry * ry + dy * dy * rx * rx <= static_cast<long>(rx) * rx * ry * ry;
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

}  // namespace

std::int32_t sceneTemperature(int x, int y) {
  std::int32_t t = 21000 + (kHeight - 1 - y) * 8;  // warm air rises
  if (x >= 8 && x < 48 && y >= 10 && y < 50) t = 8000;
  if (insideEllipse(x, y, 112, 88, 28, 34)) t = 31000;
  if (insideEllipse(x, y, 112, 38, 13, 16)) t = 34500;
  if (x >= 60 && x < 76 && y >= 86 && y < 108) t = 62000;
  return t + noise(x, y);
}

std::uint16_t sceneFilteredRaw(int x, int y) {
  return static_cast<std::uint16_t>((sceneTemperature(x, y) + 273150) / 25);
}

const std::int32_t* sceneFrame() {
  static const auto frame = [] {
    std::array<std::int32_t, kWidth * kHeight> pixels{};
    for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] = sceneTemperature(i % kWidth, i / kWidth);
    return pixels;
  }();
  return frame.data();
}

}  // namespace sim
