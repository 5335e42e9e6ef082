// The pixels of a frame, row by row, and each one's up to 8 neighbours:
// thermal-frame's defect rules and the correction table's replacements
// take them from here.
#pragma once

#include <cstddef>

struct Grid {
  int width, height;
  std::size_t at(int x, int y) const { return static_cast<std::size_t>(y) * width + x; }
  bool inside(int x, int y) const { return x >= 0 && x < width && y >= 0 && y < height; }
  // Calls `visit(x, y)` with each neighbour of (x, y) inside the frame, row
  // by row from the one above on the left.
  template <typename Visit>
  void neighbours(int x, int y, Visit visit) const {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if ((dx != 0 || dy != 0) && inside(x + dx, y + dy)) visit(x + dx, y + dy);
      }
    }
  }
};
