/*
 * Maps a value's place from 0 to 1 to a colour by mixing the two neighbouring stops of a fixed,
 * evenly spaced table, and looks palettes up by name through kPalettes. colourAt first clamps its
 * input, then interpolate picks the segment and mixes it.
 */
#include "page/colormap.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Evenly spaced stops, linearly interpolated between.
// Gray: black to white.
constexpr Rgb kGray[] = {{0, 0, 0}, {255, 255, 255}};
// Inferno: perceptually uniform, dark to light, readable in grey print too.
constexpr Rgb kInferno[] = {{0, 0, 4},      {31, 12, 72},   {85, 15, 109},
                            {136, 34, 106}, {186, 54, 85},  {227, 89, 51},
                            {249, 140, 10}, {249, 201, 50}, {252, 255, 164}};
// Iron: the thermography palette, black through violet, red and yellow to white.
constexpr Rgb kIron[] = {{0, 0, 0},     {32, 0, 140},  {120, 0, 160},  {190, 20, 110},
                         {235, 80, 30}, {250, 160, 0}, {255, 220, 60}, {255, 255, 255}};

template <std::size_t N>
Rgb interpolate(const Rgb (&stops)[N], double t) {
  const double at = t * static_cast<double>(N - 1);
  // Capping at N-2 keeps t = 1 in the last segment with f = 1, not past the table. For Inferno (N
  // = 9), t = 1 gives at = 8, i = 7, f = 1, which is exactly stop 8.
  const std::size_t i = std::min(static_cast<std::size_t>(at), N - 2);
  const double f = at - static_cast<double>(i);
  const auto mix = [f](std::uint8_t a, std::uint8_t b) {
    // a and b promote to int, so b - a may be negative; the result stays between a and b.
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * f));
  };
  return {mix(stops[i].r, stops[i + 1].r), mix(stops[i].g, stops[i + 1].g),
          mix(stops[i].b, stops[i + 1].b)};
}

}  // namespace

std::vector<Rgb> paletteStops(Colormap map) {
  const auto all = [](const auto& stops) {
    return std::vector<Rgb>(std::begin(stops), std::end(stops));
  };
  return map == Colormap::gray ? all(kGray) : map == Colormap::iron ? all(kIron) : all(kInferno);
}

std::string_view nameOf(Colormap map) {
  for (const PaletteName& p : kPalettes) {
    if (p.map == map) return p.name;
  }
  // An empty name for a map missing from kPalettes.
  return {};
}

std::optional<Colormap> colormapNamed(std::string_view name) {
  for (const PaletteName& p : kPalettes) {
    if (p.name == name) return p.map;
  }
  return std::nullopt;
}

Rgb colourAt(Colormap map, double t) {
  // NaN would pass through clamp unchanged, so it is drawn as the coldest colour.
  t = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
  switch (map) {
    case Colormap::gray:
      return interpolate(kGray, t);
    case Colormap::iron:
      return interpolate(kIron, t);
    case Colormap::inferno:
    default:
      return interpolate(kInferno, t);
  }
}
