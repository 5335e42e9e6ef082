// Colour maps from a value's place in the displayed range to a colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

enum class Colormap { inferno, iron, gray };

// Every palette, in the order offered, with the name it goes by on the
// command line and in the page.
struct PaletteName {
  Colormap map;
  std::string_view name;
};
inline constexpr PaletteName kPalettes[] = {
    {Colormap::inferno, "inferno"}, {Colormap::iron, "iron"}, {Colormap::gray, "gray"}};

std::string_view nameOf(Colormap map);
std::optional<Colormap> colormapNamed(std::string_view name);

// `t` from 0 (coldest) to 1 (hottest); values outside are clamped.
Rgb colourAt(Colormap map, double t);

// The palette's stops, evenly spaced from 0 to 1 and linearly interpolated
// between (rounded to the nearest whole value): the one table that both the
// PNG and the HTML page draw from.
std::vector<Rgb> paletteStops(Colormap map);
