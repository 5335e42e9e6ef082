// Colour maps from a value's place in the displayed range to a colour.
#pragma once

#include <cstdint>
#include <string>

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

enum class Colormap { gray, inferno, iron };

// Parses "gray", "inferno" or "iron"; false for anything else.
bool parseColormap(const std::string& name, Colormap& out);

// `t` from 0 (coldest) to 1 (hottest); values outside are clamped.
Rgb colourAt(Colormap map, double t);
