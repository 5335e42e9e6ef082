// Colour maps from a value's place in the displayed range to a colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

enum class Colormap { gray, inferno, iron };

// Parses "gray", "inferno" or "iron"; false for anything else.
bool parseColormap(const std::string& name, Colormap& out);

// `t` from 0 (coldest) to 1 (hottest); values outside are clamped.
Rgb colourAt(Colormap map, double t);

// The palette's stops, evenly spaced from 0 to 1 and linearly interpolated
// between (rounded to the nearest whole value): the one table that both the
// PNG and the HTML page draw from.
std::vector<Rgb> paletteStops(Colormap map);
