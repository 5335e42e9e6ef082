// The 8-neighbour walk that the defect rules and the correction's
// replacement of masked pixels share: only pixels inside the frame, in row
// order (the order a replaced pixel's neighbours are summed in).

#include "stats/grid.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<int, int>>;

TEST(Grid, NeighboursInsideTheFrameInRowOrder) {
  const struct {
    const char* name;
    Grid grid;
    int x, y;
    Points neighbours;
  } cases[] = {
      {"middle", {3, 3}, 1, 1, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
      {"top left corner", {3, 3}, 0, 0, {{1, 0}, {0, 1}, {1, 1}}},
      {"bottom right corner", {3, 3}, 2, 2, {{1, 1}, {2, 1}, {1, 2}}},
      {"left edge", {3, 3}, 0, 1, {{0, 0}, {1, 0}, {1, 1}, {0, 2}, {1, 2}}},
      {"a single row", {4, 1}, 2, 0, {{1, 0}, {3, 0}}},
      {"a single pixel", {1, 1}, 0, 0, {}},
  };
  for (const auto& c : cases) {
    Points seen;
    c.grid.neighbours(c.x, c.y, [&](int x, int y) { seen.emplace_back(x, y); });
    EXPECT_EQ(seen, c.neighbours) << c.name;
  }
}

}  // namespace
